// Devmodes of the core driver: defaults, the core block of selections, checked merging of outside
// devmodes and the public fields kept in step with the selections.
#include <algorithm>
#include <cstring>

#include "FeatureFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

namespace {

// Builds and merges the driver's devmodes, which are laid out as a public DEVMODEW, then a
// CorePrivate block holding one option index per feature, then the plug-in's block. SelectionsOf
// reads the per-feature indices back, falling back to each feature's default. PutSelections writes
// them and then calls SyncPublic, which rewrites the public paper, source, quality, media, duplex,
// colour and orientation fields from the chosen options. DefaultDevmode and MergeDevmode produce
// whole devmodes through this pair. MergeDevmode accepts an outside devmode only within its
// declared sizes and only for values in known ranges, and hands the plug-in's block to
// CallDevMode.
bool KeywordIs(const std::string& k, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (CompareNoCase(Utf8ToUtf16(k), Utf8ToUtf16(n)) == 0) return true;
  }
  return false;
}

short DuplexOf(const std::string& option) {
  if (KeywordIs(option, {"VERTICAL", "DuplexNoTumble", "LongEdge"})) return DMDUP_VERTICAL;
  if (KeywordIs(option, {"HORIZONTAL", "DuplexTumble", "ShortEdge"})) return DMDUP_HORIZONTAL;
  return DMDUP_SIMPLEX;
}

int FeatureByPublicId(const FeatureSet& fs, BYTE id) {
  for (size_t i = 0; i < fs.features.size(); ++i) {
    if (fs.features[i].dmPubId == id) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Every feature starts at its default index; the stored block replaces them only when the buffer
// is long enough and its size, version and feature count all match. Each stored index is also
// checked on its own. For example, a stored 5 for a feature with 3 options keeps that feature's
// default while the others still take their stored values.
std::vector<WORD> DriverSession::SelectionsOf(const std::vector<BYTE>& devmode) const {
  const FeatureSet& fs = *m_features;
  std::vector<WORD> sel(fs.features.size());
  for (size_t i = 0; i < sel.size(); ++i) sel[i] = static_cast<WORD>(fs.features[i].defaultIndex);
  if (devmode.size() < sizeof(DEVMODEW) + sizeof(CorePrivate)) return sel;
  CorePrivate core;
  std::memcpy(&core, devmode.data() + sizeof(DEVMODEW), sizeof(core));
  if (core.size != sizeof(CorePrivate) || core.version != kCorePrivateVersion || core.featureCount != sel.size()) {
    return sel;
  }
  for (size_t i = 0; i < sel.size(); ++i) {
    if (core.selections[i] < fs.features[i].options.size()) sel[i] = core.selections[i];
  }
  return sel;
}

// The devmode must already hold at least sizeof(DEVMODEW) + sizeof(CorePrivate) bytes, since the
// block is copied in place right behind the public part. The plug-in's bytes after it are left
// untouched. The feature count is capped at 256, and only that many selections are copied.
void DriverSession::PutSelections(std::vector<BYTE>* devmode, const std::vector<WORD>& sel) const {
  CorePrivate core{};
  core.signature = m_features->postScript ? kPostScriptSignature : kRasterSignature;
  core.size = sizeof(CorePrivate);
  core.version = kCorePrivateVersion;
  core.featureCount = static_cast<DWORD>(std::min<size_t>(sel.size(), 256));
  for (size_t i = 0; i < core.featureCount; ++i) core.selections[i] = sel[i];
  std::memcpy(devmode->data() + sizeof(DEVMODEW), &core, sizeof(core));
  // Runs after the block is written so the public fields always describe the selections just
  // stored.
  SyncPublic(reinterpret_cast<DEVMODEW*>(devmode->data()), sel);
}

// Each feature with a known public id overwrites its public field from the selected option. A zero
// paperId, binId, dpiX or mediaId in the option leaves the existing value in place.
void DriverSession::SyncPublic(DEVMODEW* dm, const std::vector<WORD>& sel) const {
  const FeatureSet& fs = *m_features;
  for (size_t i = 0; i < fs.features.size(); ++i) {
    const FeatureDef& f = fs.features[i];
    const OptionDef& o = f.options[sel[i]];
    switch (f.dmPubId) {
      case DMPUB_FORMNAME:
        if (o.paperId) dm->dmPaperSize = static_cast<short>(o.paperId);
        if (o.width && o.height) {
          // Divided by 100 and clamped to the short range, so a width of 210000 becomes 2100.
          dm->dmPaperWidth = static_cast<short>(std::min<LONG>(o.width / 100, 32767));
          dm->dmPaperLength = static_cast<short>(std::min<LONG>(o.height / 100, 32767));
        }
        // Zeroing first leaves a terminator, because at most CCHFORMNAME - 1 UTF-16 units are
        // copied.
        std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
        std::memcpy(dm->dmFormName, o.name.data(), std::min<size_t>(o.name.size(), CCHFORMNAME - 1) * 2);
        break;
      case DMPUB_DEFSOURCE:
        if (o.binId) dm->dmDefaultSource = static_cast<short>(o.binId);
        break;
      case DMPUB_PRINTQUALITY:
        if (o.dpiX) {
          dm->dmPrintQuality = static_cast<short>(o.dpiX);
          // Without a separate vertical resolution, the horizontal one is used for both.
          dm->dmYResolution = static_cast<short>(o.dpiY ? o.dpiY : o.dpiX);
        }
        break;
      case DMPUB_MEDIATYPE:
        if (o.mediaId) dm->dmMediaType = static_cast<DWORD>(o.mediaId);
        break;
      case DMPUB_DUPLEX:
        dm->dmDuplex = DuplexOf(o.keyword);
        break;
      case DMPUB_COLOR:
        dm->dmColor = KeywordIs(o.keyword, {"Mono", "Monochrome", "Gray", "Grayscale"}) ? DMCOLOR_MONOCHROME
                                                                                        : DMCOLOR_COLOR;
        break;
      case DMPUB_ORIENTATION:
        dm->dmOrientation = KeywordIs(o.keyword, {"LANDSCAPE_CC90", "LANDSCAPE_CC270", "Landscape"})
                                ? DMORIENT_LANDSCAPE
                                : DMORIENT_PORTRAIT;
        break;
    }
  }
}

// The zero-filled buffer supplies every terminator and every field not set here. The device name
// is cut to CCHDEVICENAME - 1 characters.
std::vector<BYTE> DriverSession::DefaultDevmode() {
  std::vector<BYTE> out(DevmodeSize(), 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  std::memcpy(dm->dmDeviceName, m_printerName.data(), std::min<size_t>(m_printerName.size(), CCHDEVICENAME - 1) * 2);
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmDriverVersion = 0x0600;
  dm->dmSize = sizeof(DEVMODEW);
  // The extra part covers the core block plus the plug-in's block, whose size was settled when the
  // plug-in loaded.
  dm->dmDriverExtra = static_cast<WORD>(sizeof(CorePrivate) + m_oemSize);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                 DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
                 DM_COLLATE | DM_FORMNAME | DM_MEDIATYPE;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmColor = DMCOLOR_MONOCHROME;
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmTTOption = DMTT_SUBDEV;
  dm->dmCollate = DMCOLLATE_FALSE;
  dm->dmDefaultSource = DMBIN_FORMSOURCE;
  dm->dmMediaType = DMMEDIA_STANDARD;
  dm->dmICMMethod = DMICMMETHOD_SYSTEM;
  dm->dmICMIntent = DMICM_CONTRAST;
  std::vector<WORD> sel(m_features->features.size());
  for (size_t i = 0; i < sel.size(); ++i) sel[i] = static_cast<WORD>(m_features->features[i].defaultIndex);
  // The default selections overwrite the paper, source and other public fields set above through
  // SyncPublic, before the plug-in fills its own default block.
  PutSelections(&out, sel);
  CallDevMode(OEMDM_DEFAULT, &out, nullptr, nullptr);
  return out;
}

std::vector<BYTE> DriverSession::MergeDevmode(std::vector<BYTE> out, const BYTE* input, size_t available) {
  // Both dmSize and dmDriverExtra lie before dmFields, so this is the least input from which the
  // two sizes can be read.
  if (!input || available < offsetof(DEVMODEW, dmFields) + 4) return out;
  // The public part: only what the caller's sizes cover, and only a known version of it.
  DEVMODEW in{};
  WORD dmSize = 0, dmExtra = 0;
  std::memcpy(&dmSize, input + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&dmExtra, input + offsetof(DEVMODEW, dmDriverExtra), 2);
  // The public part must reach at least dmFormName, must not exceed this driver's DEVMODEW, and
  // the public part plus its extra bytes must fit in what the caller said is available.
  if (dmSize < offsetof(DEVMODEW, dmFormName) || dmSize > sizeof(DEVMODEW) || size_t(dmSize) + dmExtra > available) {
    return out;
  }
  // Fields beyond the caller's dmSize keep the zeros from in{}.
  std::memcpy(&in, input, dmSize);
  DWORD fields = in.dmFields;
  // dmFields may name only fields inside the caller's public part.
  if (dmSize < offsetof(DEVMODEW, dmMediaType) + 4) fields &= ~DWORD(DM_MEDIATYPE | DM_DITHERTYPE);
  if (dmSize < offsetof(DEVMODEW, dmICMIntent) + 4) fields &= ~DWORD(DM_ICMMETHOD | DM_ICMINTENT);
  if (dmSize < offsetof(DEVMODEW, dmLogPixels)) fields &= ~DWORD(DM_FORMNAME);

  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  const FeatureSet& fs = *m_features;
  // The selections start from those already in out, so features the caller does not name keep
  // them.
  std::vector<WORD> sel = SelectionsOf(out);
  // The core block of a devmode of this driver and size keeps the caller's selections.
  if (size_t(dmExtra) >= sizeof(CorePrivate) && dmSize == sizeof(DEVMODEW)) {
    CorePrivate core;
    std::memcpy(&core, input + dmSize, sizeof(core));
    DWORD sig = fs.postScript ? kPostScriptSignature : kRasterSignature;
    if (core.signature == sig && core.size == sizeof(CorePrivate) && core.version == kCorePrivateVersion &&
        core.featureCount == sel.size()) {
      for (size_t i = 0; i < sel.size(); ++i) {
        if (core.selections[i] < fs.features[i].options.size()) sel[i] = core.selections[i];
      }
    }
  }
  // Selects the first option of the feature with this public id that satisfies pred. It returns
  // false and leaves the selection alone when no such feature exists or no option matches.
  auto selectWhere = [&](BYTE pubId, auto pred) {
    int f = FeatureByPublicId(fs, pubId);
    if (f < 0) return false;
    const auto& options = fs.features[size_t(f)].options;
    for (size_t o = 0; o < options.size(); ++o) {
      if (pred(options[o])) {
        sel[size_t(f)] = static_cast<WORD>(o);
        return true;
      }
    }
    return false;
  };
  if ((fields & DM_ORIENTATION) && (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE)) {
    dm->dmOrientation = in.dmOrientation;
  }
  // A paper size takes precedence, and the form name is consulted only when DM_PAPERSIZE is
  // absent.
  if (fields & DM_PAPERSIZE) {
    selectWhere(DMPUB_FORMNAME, [&](const OptionDef& o) { return o.paperId && o.paperId == in.dmPaperSize; });
  } else if (fields & DM_FORMNAME) {
    // Forces a terminator inside the array, so the string read from it cannot run past the copied
    // name. An empty name matches no option.
    in.dmFormName[CCHFORMNAME - 1] = 0;
    std::u16string name(in.dmFormName);
    selectWhere(DMPUB_FORMNAME, [&](const OptionDef& o) { return !name.empty() && CompareNoCase(o.name, name) == 0; });
  }
  if ((fields & DM_SCALE) && in.dmScale >= 1 && in.dmScale <= 1000) dm->dmScale = in.dmScale;
  if ((fields & DM_COPIES) && in.dmCopies >= 1 && in.dmCopies <= 9999) dm->dmCopies = in.dmCopies;
  if (fields & DM_DEFAULTSOURCE) {
    selectWhere(DMPUB_DEFSOURCE, [&](const OptionDef& o) { return o.binId && o.binId == in.dmDefaultSource; });
  }
  // Only positive values are matched, against each option's horizontal resolution.
  if ((fields & DM_PRINTQUALITY) && in.dmPrintQuality > 0) {
    selectWhere(DMPUB_PRINTQUALITY, [&](const OptionDef& o) { return o.dpiX == in.dmPrintQuality; });
  }
  if ((fields & DM_COLOR) && (in.dmColor == DMCOLOR_COLOR || in.dmColor == DMCOLOR_MONOCHROME)) {
    selectWhere(DMPUB_COLOR, [&](const OptionDef& o) {
      // Each option is classed as monochrome or colour by its keyword, the same rule SyncPublic
      // uses, and the first option in the requested class is chosen.
      return (KeywordIs(o.keyword, {"Mono", "Monochrome", "Gray", "Grayscale"}) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR) ==
             in.dmColor;
    });
  }
  if ((fields & DM_DUPLEX) && in.dmDuplex >= DMDUP_SIMPLEX && in.dmDuplex <= DMDUP_HORIZONTAL) {
    selectWhere(DMPUB_DUPLEX, [&](const OptionDef& o) { return DuplexOf(o.keyword) == in.dmDuplex; });
  }
  if ((fields & DM_TTOPTION) && in.dmTTOption >= DMTT_BITMAP && in.dmTTOption <= DMTT_DOWNLOAD_OUTLINE) {
    dm->dmTTOption = in.dmTTOption;
  }
  if ((fields & DM_COLLATE) && (in.dmCollate == DMCOLLATE_FALSE || in.dmCollate == DMCOLLATE_TRUE)) {
    dm->dmCollate = in.dmCollate;
  }
  if (fields & DM_MEDIATYPE) {
    selectWhere(DMPUB_MEDIATYPE, [&](const OptionDef& o) { return o.mediaId && DWORD(o.mediaId) == in.dmMediaType; });
  }
  if ((fields & DM_ICMMETHOD) && in.dmICMMethod >= 1 && in.dmICMMethod <= 4) dm->dmICMMethod = in.dmICMMethod;
  if ((fields & DM_ICMINTENT) && in.dmICMIntent >= 1 && in.dmICMIntent <= 4) dm->dmICMIntent = in.dmICMIntent;
  // Writes the merged selections and lets SyncPublic bring the public paper, source, quality,
  // colour, duplex, media and orientation fields in line with them.
  PutSelections(&out, sel);

  // The plug-in's part: located behind the caller's core block, read only within the caller's sizes.
  if (m_plugin && m_oemSize && dmSize == sizeof(DEVMODEW) && size_t(dmExtra) > sizeof(CorePrivate)) {
    const BYTE* oem = input + dmSize + sizeof(CorePrivate);
    size_t oemAvailable = size_t(dmExtra) - sizeof(CorePrivate);
    OEM_DMEXTRAHEADER head{};
    if (oemAvailable >= sizeof(head)) {
      std::memcpy(&head, oem, sizeof(head));
      // The header's own size must equal exactly the bytes left in the caller's extra part.
      if (head.dwSize == oemAvailable) {
        // A block of another size is handed over in a buffer of the current size, zero-filled,
        // so that the plug-in never reads past what the caller gave.
        std::vector<BYTE> copy(std::max(oemAvailable, m_oemSize), 0);
        std::memcpy(copy.data(), oem, oemAvailable);
        const DEVMODEW* pub = reinterpret_cast<const DEVMODEW*>(out.data());
        DEVMODEW pubIn = *pub;
        // A block of the plug-in's current size is merged, and any other size is passed for
        // conversion. The plug-in's public input is a copy of the already merged public part.
        CallDevMode(head.dwSize == m_oemSize ? OEMDM_MERGE : OEMDM_CONVERT, &out, copy.data(), &pubIn);
      }
    }
  }
  return out;
}

}  // namespace platform::printdriver
