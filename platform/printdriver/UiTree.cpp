// Option trees of the core driver (document and Device Settings), CommonUIProp, constraints,
// DeviceCapabilities and the events the core driver forwards to its plug-in.
#include <algorithm>
#include <cstring>

#include "platform/SpoolerDrivers.h"
#include "FeatureFile.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

// Called with true when a tree is built and with false when it is destroyed, so a tree is
// registered only while it is alive.
void RegisterTree(UiTree* tree, bool live);
OEMUIPROCS* HostProcs();

// Unregisters the tree first, then frees the plug-in's heap. Anything the plug-in allocated from
// hOEMHeap for this tree goes away with it.
UiTree::~UiTree() {
  RegisterTree(this, false);
  if (ownHeap) HeapDestroy(ownHeap);
}

namespace {

// The options that conflict with the selections `sel`, one flag per option of each feature (the
// options of feature f from offset[f]): a constraint pair marks each side whose other side is
// selected; an invalid combination marks a member when every member of another feature is
// selected and no other option of the member's own feature is in it. The rules are read once
// here, rather than once for every option of every item.
std::vector<char> ConflictingOptions(const FeatureSet& fs, const std::vector<WORD>& sel, std::vector<size_t>* offset) {
  // Prefix sums of option counts: features with 3 and 2 options give offsets {0, 3, 5}, so option
  // 1 of feature 1 sits at flag 4 and the flag vector holds 5 entries.
  offset->assign(fs.features.size() + 1, 0);
  for (size_t f = 0; f < fs.features.size(); ++f) (*offset)[f + 1] = (*offset)[f] + fs.features[f].options.size();
  std::vector<char> marked(offset->back(), 0);
  // References outside the feature set are dropped, so a rule naming an unknown feature or option
  // marks nothing.
  auto mark = [&](const FeatureOptionRef& r) {
    if (r.feature < 0 || size_t(r.feature) >= fs.features.size() || r.option < 0 ||
        size_t(r.option) >= fs.features[size_t(r.feature)].options.size()) {
      return;
    }
    marked[(*offset)[size_t(r.feature)] + size_t(r.option)] = 1;
  };
  auto selected = [&](const FeatureOptionRef& r) { return sel[size_t(r.feature)] == r.option; };
  // Constraints are symmetric here: selecting either side of a pair flags the other side as
  // conflicting.
  for (const auto& c : fs.constraints) {
    if (selected(c.second)) mark(c.first);
    if (selected(c.first)) mark(c.second);
  }
  for (const auto& combo : fs.invalidCombinations) {
    for (const auto& member : combo) {
      bool all = true;
      for (const auto& r : combo) {
        // Members of the candidate's own feature must be the candidate itself, and members of
        // every other feature must be selected. Example: combination {A=1, B=2} with B at option 2
        // marks A's option 1, whatever A currently holds.
        if (r.feature == member.feature ? r.option != member.option : !selected(r)) {
          all = false;
          break;
        }
      }
      if (all) mark(member);
    }
  }
  return marked;
}

}  // namespace

// Returns the keyword of the selected option of the named feature, or an empty string when the
// feature set has no such feature.
std::string UiTree::Setting(std::string_view feature) const {
  int f = session->Features().FindFeature(feature);
  if (f < 0) return {};
  return session->Features().features[size_t(f)].options[selections[size_t(f)]].keyword;
}

void UiTree::EvaluateConstraints() {
  const FeatureSet& fs = session->Features();
  std::vector<size_t> offset;
  const std::vector<char> marked = ConflictingOptions(fs, selections, &offset);
  // Only feature items carry a feature index; tray, page-order and copies items have negative
  // entries in itemFeature and keep their flags.
  for (size_t i = 0; i < items.size(); ++i) {
    int f = itemFeature[i];
    if (f < 0) continue;
    OPTTYPE* type = items[i].pOptType;
    size_t options = offset[size_t(f) + 1] - offset[size_t(f)];
    for (WORD o = 0; o < type->Count; ++o) {
      BYTE& flags = type->pOptParam[o].Flags;
      // The o < options test keeps the flag index inside this feature's slice of the marked
      // vector. Every option not marked has its warning overlay cleared, so stale warnings vanish
      // after a change.
      if (o < options && marked[offset[size_t(f)] + o]) {
        flags |= OPTPF_OVERLAY_WARNING_ICON;
      } else {
        flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
      }
    }
  }
}

// Writes the current selections into the tree's devmode buffer through the session.
void UiTree::StoreSelections() { session->PutSelections(&devmode, selections); }

void UiTree::ItemChanged(OPTITEM* item) {
  // Items outside the driver's own array, such as the plug-in's items, are ignored.
  if (items.empty() || item < items.data() || item >= items.data() + items.size()) return;
  int f = itemFeature[size_t(item - items.data())];
  if (f >= 0) {
    const FeatureDef& def = session->Features().features[size_t(f)];
    // A selection outside the feature's option range is ignored, and the previous selection stays.
    if (item->Sel >= 0 && static_cast<size_t>(item->Sel) < def.options.size()) {
      selections[size_t(f)] = static_cast<WORD>(item->Sel);
    }
  } else if (f == kTrayItem) {
    StoreTrayForms();
  } else if (item->DMPubID == DMPUB_COPIES_COLLATE && item->Sel >= 1 && item->Sel <= 9999) {
    reinterpret_cast<DEVMODEW*>(devmode.data())->dmCopies = static_cast<short>(item->Sel);
  }
  // Every accepted change re-marks conflicts and writes the selections back, so the devmode and
  // the warning icons follow the tree.
  EvaluateConstraints();
  StoreSelections();
}

HRESULT UiTree::CallCommonUIProp() {
  IPrintOemUI2* plugin = session->Plugin();
  if (!plugin) return E_FAIL;
  // What the plug-in reports while it prepares the tree reaches no tree callback.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(inCommonUIProp);
  // First call: no item array is passed, so the plug-in only reports how many items it wants in
  // cOEMOptItems.
  param.pOEMOptItems = nullptr;
  param.cOEMOptItems = 0;
  HRESULT hr = plugin->CommonUIProp(mode, &param);
  if (FAILED(hr)) return hr;
  // The second call comes also when the plug-in asked for no items: an array of none, not null.
  DWORD count = std::min<DWORD>(param.cOEMOptItems, 1024);
  oemItems.assign(std::max<DWORD>(count, 1), OPTITEM{});
  for (DWORD i = 0; i < count; ++i) oemItems[i].cbSize = sizeof(OPTITEM);
  param.pOEMOptItems = oemItems.data();
  param.cOEMOptItems = count;
  // Second call: the plug-in fills the zeroed items, whose cbSize is preset, and its result is
  // returned.
  return plugin->CommonUIProp(mode, &param);
}

namespace {

// The spooler's form names of the printer.
std::vector<std::u16string> SpoolerForms(HANDLE printer) {
  std::vector<std::u16string> names;
  DWORD needed = 0, count = 0;
  // Size query. The second call fills the buffer, and its count decides how many names are read; a
  // null form name becomes an empty string.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  if (!needed) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return names;
  auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.emplace_back(forms[i].pName ? forms[i].pName : u"");
  return names;
}

// Tray name to form name pairs of a stored TrayFormTable (the PostScript form starts with a size
// word). Reading stops at the value's end or the closing empty entry.
std::vector<std::pair<std::u16string, std::u16string>> ParseTrayForms(const std::vector<BYTE>& value, bool postScript) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  // The value is read as UTF-16 units, so a trailing odd byte is ignored.
  size_t units = value.size() / 2;
  if (units == 0) return pairs;
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), value.data(), units * 2);
  // In the PostScript form the first unit is the size word, so parsing starts at unit 1.
  size_t pos = postScript ? 1 : 0;
  auto next = [&](std::u16string* out) {
    if (pos >= units) return false;
    size_t end = text.find(u'\0', pos);
    if (end == std::u16string::npos) return false;
    *out = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::u16string tray, form, flag;
  // Entries are triples of tray, form and flag; the flag is read and discarded. Example:
  // "Upper\0A4\0" + "0\0" + "\0" yields {Upper, A4} and stops at the empty tray name. A missing
  // terminator or 1024 pairs also end the loop.
  while (pairs.size() < 1024 && next(&tray) && !tray.empty() && next(&form) && next(&flag)) {
    pairs.emplace_back(tray, form);
  }
  return pairs;
}

}  // namespace

void DriverSession::AddTrayItems(UiTree* t) {
  int source = -1;
  // No break in this loop, so the last feature with DMPUB_DEFSOURCE supplies the bins.
  for (size_t f = 0; f < m_features->features.size(); ++f) {
    if (m_features->features[f].dmPubId == DMPUB_DEFSOURCE) source = static_cast<int>(f);
  }
  if (source < 0) return;
  const FeatureDef& bins = m_features->features[size_t(source)];
  t->forms = SpoolerForms(m_printer);
  std::vector<BYTE> stored;
  DWORD type = 0, needed = 0;
  // The stored table is read only when the size query reports ERROR_MORE_DATA and the size is at
  // most 65536 bytes. A failed read leaves it empty, which later counts as nothing stored.
  if (GetPrinterDataW(m_printer, const_cast<LPWSTR>(u"TrayFormTable"), &type, nullptr, 0, &needed) == ERROR_MORE_DATA &&
      needed <= 65536) {
    stored.resize(needed);
    if (GetPrinterDataW(m_printer, const_cast<LPWSTR>(u"TrayFormTable"), &type, stored.data(), needed, &needed) !=
        ERROR_SUCCESS) {
      stored.clear();
    }
  }
  auto pairs = ParseTrayForms(stored, m_features->postScript);
  // Each tray defaults to the index of the spooler form named "Letter", or to form 0 when there is
  // none.
  LONG letter = 0;
  for (size_t i = 0; i < t->forms.size(); ++i) {
    if (t->forms[i] == u"Letter") letter = static_cast<LONG>(i);
  }
  // With fewer than two bins no tray items are added, though the form list has already been
  // filled.
  if (bins.options.size() < 2) return;
  // The header, then a tray item for every bin after the automatic choice.
  t->texts.push_back(u"Form To Tray Assignment");
  OPTITEM header{};  // a heading without choices
  header.cbSize = sizeof(OPTITEM);
  header.Level = 1;
  header.pName = t->texts.back().data();
  t->items.push_back(header);
  t->itemFeature.push_back(UiTree::kTrayItem);
  // Bin 0 gets no item. Each other bin gets its own option list holding every spooler form in
  // spooler order.
  for (size_t b = 1; b < bins.options.size(); ++b) {
    std::vector<OPTPARAM> params;
    for (const auto& form : t->forms) {
      t->texts.push_back(form);
      OPTPARAM p{};
      p.cbSize = sizeof(OPTPARAM);
      p.pData = t->texts.back().data();
      params.push_back(p);
    }
    t->params.push_back(std::move(params));
    OPTTYPE type1{};
    type1.cbSize = sizeof(OPTTYPE);
    type1.Type = TVOT_LISTBOX;
    // Count is capped at 0xFFFF to fit the WORD field.
    type1.Count = static_cast<WORD>(std::min<size_t>(t->forms.size(), 0xFFFF));
    type1.pOptParam = t->params.back().data();
    t->types.push_back(type1);
    t->texts.push_back(bins.options[b].name);
    // trayNames is filled in the same order as the level-2 tray items; StoreTrayForms relies on
    // that order to pair them again.
    t->trayNames.push_back(bins.options[b].name);
    OPTITEM item{};
    item.cbSize = sizeof(OPTITEM);
    item.Level = 2;
    item.Flags = OPTIF_CALLBACK;
    item.pName = t->texts.back().data();
    item.Sel = letter;
    // A stored pair for this bin overrides the default. If several pairs or identical form names
    // match, the last match wins, and a stored form unknown to the spooler leaves the default.
    for (const auto& pair : pairs) {
      if (pair.first != bins.options[b].name) continue;
      for (size_t i = 0; i < t->forms.size(); ++i) {
        if (t->forms[i] == pair.second) item.Sel = static_cast<LONG>(i);
      }
    }
    item.pOptType = &t->types.back();
    t->items.push_back(item);
    t->itemFeature.push_back(UiTree::kTrayItem);
  }
  // With no stored table, the defaults are written at once so the printer data holds an assignment
  // from the start.
  if (pairs.empty()) t->StoreTrayForms();
}

void UiTree::StoreTrayForms() {
  bool postScript = session->Features().postScript;
  std::u16string text;
  if (postScript) text.push_back(u'\0');
  size_t tray = 0;
  // Walks the level-2 tray items in order and pairs each with the next tray name. It stops when
  // the names run out; the level-1 heading is skipped.
  for (size_t i = 0; i < items.size() && tray < trayNames.size(); ++i) {
    if (itemFeature[i] != kTrayItem || items[i].Level != 2) continue;
    LONG sel = items[i].Sel;
    // A selection outside the form list stores an empty form name.
    std::u16string form = sel >= 0 && static_cast<size_t>(sel) < forms.size() ? forms[size_t(sel)] : u"";
    text += trayNames[tray++];
    text.push_back(u'\0');
    text += form;
    text.push_back(u'\0');
    text += u"0";
    text.push_back(u'\0');
  }
  // The extra null closes the list, which ParseTrayForms reads as an empty tray name. Example
  // without PostScript: tray "Upper" with form "A4" gives 6+3+2+1 = 12 units, that is 24 bytes.
  text.push_back(u'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * 2);
  // In the PostScript form the leading unit holds the total byte count, truncated to 16 bits. With
  // the same entry plus the leading unit that is 13 units, so 26 is stored.
  if (postScript) text[0] = static_cast<char16_t>(bytes);
  // The PostScript layout is written as REG_BINARY and the other as REG_MULTI_SZ; TrayFormSize
  // records the same byte count as a DWORD.
  SetPrinterDataW(session->Printer(), const_cast<LPWSTR>(u"TrayFormTable"), postScript ? REG_BINARY : REG_MULTI_SZ,
                  reinterpret_cast<LPBYTE>(text.data()), bytes);
  SetPrinterDataW(session->Printer(), const_cast<LPWSTR>(u"TrayFormSize"), REG_DWORD, reinterpret_cast<LPBYTE>(&bytes),
                  4);
}

std::unique_ptr<UiTree> DriverSession::BuildTree(DWORD mode, std::vector<BYTE> devmode) {
  std::unique_ptr<UiTree> tree(new UiTree());
  RegisterTree(tree.get(), true);
  UiTree* t = tree.get();
  t->obj = OEMUIOBJ{sizeof(OEMUIOBJ), nullptr};
  t->obj.pOemUIProcs = HostProcs();
  t->session = this;
  t->mode = mode;
  // A devmode of the wrong size is replaced by the default one before selections are read from it.
  if (devmode.size() != DevmodeSize()) devmode = DefaultDevmode();
  t->devmode = std::move(devmode);
  t->selections = SelectionsOf(t->devmode);
  const FeatureSet& fs = *m_features;
  auto* dm = reinterpret_cast<DEVMODEW*>(t->devmode.data());
  // For printer properties the tray heading and tray items come first, ahead of the feature items.
  if (mode == OEMCUIP_PRNPROP) AddTrayItems(t);
  for (size_t f = 0; f < fs.features.size(); ++f) {
    const FeatureDef& def = fs.features[f];
    // Concealed features are skipped, and a feature appears only in the tree matching its kind:
    // printer properties in OEMCUIP_PRNPROP, the rest in the document tree.
    if (def.concealed || def.printerProperty != (mode == OEMCUIP_PRNPROP)) continue;
    t->keywords.push_back(def.keyword);
    USERDATA ud{};
    ud.dwSize = sizeof(USERDATA);
    // dwItemID holds the feature index, and pKeyWordName points at the tree's copy of the feature
    // keyword.
    ud.dwItemID = f;
    ud.pKeyWordName = t->keywords.back().data();
    t->userData.push_back(ud);
    std::vector<OPTPARAM> params;
    for (size_t o = 0; o < def.options.size(); ++o) {
      OPTPARAM p{};
      p.cbSize = sizeof(OPTPARAM);
      // Only a nonzero id below 0x10000 is passed as a resource id cast to a pointer in place of a
      // text.
      if (o == 0 && def.dmPubId == DMPUB_DEFSOURCE && def.options[o].nameId && def.options[o].nameId < 0x10000) {
        // The paper source's first choice is named by its resource id, as the core driver does.
        p.pData = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(def.options[o].nameId));
      } else {
        t->texts.push_back(def.options[o].name);
        p.pData = t->texts.back().data();
      }
      params.push_back(p);
    }
    t->params.push_back(std::move(params));
    OPTTYPE type{};
    type.cbSize = sizeof(OPTTYPE);
    type.Type = TVOT_LISTBOX;
    type.Count = static_cast<WORD>(def.options.size());
    type.pOptParam = t->params.back().data();
    t->types.push_back(type);
    t->texts.push_back(def.name);
    OPTITEM item{};
    item.cbSize = sizeof(OPTITEM);
    item.Level = 1;
    item.Flags = OPTIF_CALLBACK;  // the driver hears of every change of its items
    item.UserData = reinterpret_cast<ULONG_PTR>(&t->userData.back());
    item.pName = t->texts.back().data();
    item.Sel = t->selections[f];
    item.pOptType = &t->types.back();
    item.DMPubID = def.dmPubId;
    t->items.push_back(item);
    t->itemFeature.push_back(static_cast<int>(f));
  }
  if (mode == OEMCUIP_DOCPROP) {
    // The driver's own items: the page order (kept in the tree) and the copies (Sel the number).
    auto addOwnItem = [t](const char16_t* name, BYTE type, std::vector<const char16_t*> options, BYTE pubId, LONG sel,
                          int feature) {
      // Each own item's type has Count 2, so at least two parameters are allocated. Copies, with
      // one option text, gets a second parameter with no text.
      std::vector<OPTPARAM> params(std::max<size_t>(options.size(), 2), OPTPARAM{sizeof(OPTPARAM), 0, 0, nullptr, 0, 0, {0, 0}});
      for (size_t o = 0; o < options.size(); ++o) {
        t->texts.push_back(options[o]);
        params[o].pData = t->texts.back().data();
      }
      t->params.push_back(std::move(params));
      OPTTYPE optType{};
      optType.cbSize = sizeof(OPTTYPE);
      optType.Type = type;
      optType.Count = 2;
      optType.pOptParam = t->params.back().data();
      t->types.push_back(optType);
      t->texts.push_back(name);
      OPTITEM item{};
      item.cbSize = sizeof(OPTITEM);
      item.Level = 1;
      item.Flags = OPTIF_CALLBACK;
      item.pName = t->texts.back().data();
      item.Sel = sel;
      item.pOptType = &t->types.back();
      item.DMPubID = pubId;
      t->items.push_back(item);
      t->itemFeature.push_back(feature);
    };
    addOwnItem(u"Page Order", TVOT_LISTBOX, {u"Front to Back", u"Back to Front"}, DMPUB_PAGEORDER, 0,
               UiTree::kPageOrderItem);
    // Copies starts at the devmode's dmCopies. It has itemFeature -1, which ItemChanged handles
    // through its DMPubID.
    addOwnItem(u"Copies", TVOT_UDARROW, {u"Copies"}, DMPUB_COPIES_COLLATE, dm->dmCopies, -1);
  }
  // Conflicts are marked once before the plug-in sees the tree, so initial selections already show
  // their warnings.
  t->EvaluateConstraints();
  t->param.cbSize = sizeof(OEMCUIPPARAM);
  t->param.poemuiobj = &t->obj;
  t->param.hPrinter = m_printer;
  t->param.pPrinterName = m_printerName.data();
  t->param.hModule = m_module;
  // The plug-in's own heap for the tree's lifetime (its items' records, texts and push-button data).
  t->ownHeap = HeapCreate(0, 0, 0);
  t->param.hOEMHeap = t->ownHeap;
  t->param.pPublicDM = dm;
  // The plug-in's private devmode part starts after the public DEVMODEW and the core's private
  // block within the same buffer; null when the plug-in has none.
  t->param.pOEMDM = m_oemSize ? t->devmode.data() + sizeof(DEVMODEW) + sizeof(CorePrivate) : nullptr;
  // The plug-in receives the driver's items as built, including tray and own items.
  t->param.pDrvOptItems = t->items.data();
  t->param.cDrvOptItems = static_cast<DWORD>(t->items.size());
  return tree;
}

int DriverSession::DeviceCapabilities(WORD capability, LPWSTR output, const std::vector<BYTE>& devmode) {
  const FeatureSet& fs = *m_features;
  auto optionsOf = [&](BYTE id) -> const std::vector<OptionDef>* {
    for (const auto& f : fs.features) {
      if (f.dmPubId == id) return &f.options;
    }
    return nullptr;
  };
  // Capabilities whose feature is absent report zero entries through this empty list.
  static const std::vector<OptionDef> none;
  auto list = [&](BYTE id) -> const std::vector<OptionDef>& {
    const auto* o = optionsOf(id);
    return o ? *o : none;
  };
  auto* out = reinterpret_cast<BYTE*>(output);
  int result = -1;
  // Each name takes a fixed slot of `width` UTF-16 units, zero-filled and cut to width-1 units, so
  // it stays terminated. Example: a 70-character paper name in a 64-unit slot keeps 63 units and a
  // null.
  auto names = [&](const std::vector<OptionDef>& options, size_t width) {
    if (out) {
      for (size_t i = 0; i < options.size(); ++i) {
        WCHAR* slot = reinterpret_cast<WCHAR*>(out) + i * width;
        std::memset(slot, 0, width * 2);
        std::memcpy(slot, options[i].name.data(), std::min(options[i].name.size(), width - 1) * 2);
      }
    }
    return static_cast<int>(options.size());
  };
  switch (capability) {
    case DC_PAPERS: {
      const auto& o = list(DMPUB_FORMNAME);
      for (size_t i = 0; out && i < o.size(); ++i) {
        // Forms without a paper id get DMPAPER_USER plus their index, so the third such form, at
        // index 2, reports DMPAPER_USER + 2.
        WORD v = static_cast<WORD>(o[i].paperId ? o[i].paperId : DMPAPER_USER + int(i));
        std::memcpy(out + i * 2, &v, 2);
      }
      result = static_cast<int>(o.size());
      break;
    }
    case DC_PAPERNAMES: result = names(list(DMPUB_FORMNAME), 64); break;
    case DC_PAPERSIZE: {
      const auto& o = list(DMPUB_FORMNAME);
      for (size_t i = 0; out && i < o.size(); ++i) {
        // The stored width and height are divided by 100: a width of 21000 is reported as 210.
        LONG v[2] = {o[i].width / 100, o[i].height / 100};
        std::memcpy(out + i * 8, v, 8);
      }
      result = static_cast<int>(o.size());
      break;
    }
    case DC_BINS: {
      const auto& o = list(DMPUB_DEFSOURCE);
      for (size_t i = 0; out && i < o.size(); ++i) {
        WORD v = static_cast<WORD>(o[i].binId ? o[i].binId : DMBIN_USER + int(i));
        std::memcpy(out + i * 2, &v, 2);
      }
      result = static_cast<int>(o.size());
      break;
    }
    case DC_BINNAMES: result = names(list(DMPUB_DEFSOURCE), 24); break;
    case DC_MEDIATYPES: {
      const auto& o = list(DMPUB_MEDIATYPE);
      // Without a media-type feature the answer is -1 at once, before the plug-in is consulted.
      if (!optionsOf(DMPUB_MEDIATYPE)) return -1;
      for (size_t i = 0; out && i < o.size(); ++i) {
        DWORD v = static_cast<DWORD>(o[i].mediaId ? o[i].mediaId : DMMEDIA_USER + int(i));
        std::memcpy(out + i * 4, &v, 4);
      }
      result = static_cast<int>(o.size());
      break;
    }
    case DC_MEDIATYPENAMES:
      if (!optionsOf(DMPUB_MEDIATYPE)) return -1;
      result = names(list(DMPUB_MEDIATYPE), 64);
      break;
    case DC_ENUMRESOLUTIONS: {
      const auto& o = list(DMPUB_PRINTQUALITY);
      for (size_t i = 0; out && i < o.size(); ++i) {
        LONG v[2] = {o[i].dpiX, o[i].dpiY};
        std::memcpy(out + i * 8, v, 8);
      }
      result = static_cast<int>(o.size());
      break;
    }
    // Duplex and color report 1 only when the feature exists with more than one option.
    case DC_DUPLEX: result = optionsOf(DMPUB_DUPLEX) && list(DMPUB_DUPLEX).size() > 1 ? 1 : 0; break;
    case DC_COLORDEVICE: result = optionsOf(DMPUB_COLOR) && list(DMPUB_COLOR).size() > 1 ? 1 : 0; break;
    case DC_COPIES: result = 9999; break;
    case DC_COLLATE: result = 1; break;
    case DC_ORIENTATION: result = 90; break;
    case DC_SIZE: result = sizeof(DEVMODEW); break;
    case DC_EXTRA: result = static_cast<int>(sizeof(CorePrivate) + m_oemSize); break;
    case DC_VERSION: result = DM_SPECVERSION; break;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: result = 0; break;  // the feature file names no print rate
    case DC_DRIVER: result = 0x0600; break;
    // The field mask is taken from a freshly built default devmode on each query.
    case DC_FIELDS: result = static_cast<int>(reinterpret_cast<const DEVMODEW*>(DefaultDevmode().data())->dmFields); break;
    default: return -1;
  }
  // The plug-in sees the core's result and may replace it. It gets a devmode of the right size,
  // the caller's or the default, and the output buffer the core has already filled.
  if (m_plugin) {
    std::vector<BYTE> dm = devmode.size() == DevmodeSize() ? devmode : DefaultDevmode();
    DWORD answer = static_cast<DWORD>(result);
    m_plugin->DeviceCapabilities(&m_devmodeObj, m_printer, m_printerName.data(), capability, output,
                                 reinterpret_cast<DEVMODEW*>(dm.data()),
                                 m_oemSize ? dm.data() + sizeof(DEVMODEW) + sizeof(CorePrivate) : nullptr,
                                 static_cast<DWORD>(result), &answer);
    result = static_cast<int>(answer);
  }
  return result;
}

int DriverSession::DocumentEvent(HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  // Without a plug-in every document event is unsupported.
  if (!m_plugin) return DOCUMENTEVENT_UNSUPPORTED;
  INT result = DOCUMENTEVENT_SUCCESS;
  HRESULT hr = m_plugin->DocumentEvent(m_printer, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, &result);
  // E_NOTIMPL means unsupported, any other failure means failure, and success returns the
  // plug-in's result, which is preset to DOCUMENTEVENT_SUCCESS.
  if (hr == E_NOTIMPL) return DOCUMENTEVENT_UNSUPPORTED;
  return FAILED(hr) ? DOCUMENTEVENT_FAILURE : result;
}

BOOL DriverSession::PrinterEvent(int event, DWORD flags, LPARAM lParam) {
  // Without a plug-in printer events succeed.
  if (!m_plugin) return TRUE;
  return SUCCEEDED(m_plugin->PrinterEvent(m_printerName.data(), event, flags, lParam));
}

HRESULT DriverSession::DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam) {
  // Without a plug-in driver events report E_NOTIMPL, while UpgradePrinter below reports S_OK.
  return m_plugin ? m_plugin->DriverEvent(event, level, driverInfo, lParam) : E_NOTIMPL;
}

HRESULT DriverSession::UpgradePrinter(DWORD level, LPBYTE upgradeInfo) {
  return m_plugin ? m_plugin->UpgradePrinter(level, upgradeInfo) : S_OK;
}

}  // namespace platform::printdriver
