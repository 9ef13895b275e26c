// Option trees of the core driver (document and Device Settings), CommonUIProp, constraints,
// DeviceCapabilities and the events the core driver forwards to its plug-in.
#include <algorithm>
#include <cstring>

#include "FeatureFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

void RegisterTree(UiTree* tree, bool live);
OEMUIPROCS* HostProcs();

UiTree::~UiTree() { RegisterTree(this, false); }

namespace {


bool ConflictsWith(const FeatureSet& fs, const std::vector<WORD>& sel, int f, int o) {
  for (const auto& c : fs.constraints) {
    if (c.first.feature == f && c.first.option == o && sel[size_t(c.second.feature)] == c.second.option) return true;
    if (c.second.feature == f && c.second.option == o && sel[size_t(c.first.feature)] == c.first.option) return true;
  }
  for (const auto& combo : fs.invalidCombinations) {
    bool mine = false, others = true;
    for (const auto& r : combo) {
      if (r.feature == f) {
        if (r.option == o) mine = true; else others = false;
      } else if (sel[size_t(r.feature)] != r.option) {
        others = false;
      }
    }
    if (mine && others) return true;
  }
  return false;
}

}  // namespace

std::string UiTree::Setting(std::string_view feature) const {
  int f = session->Features().FindFeature(feature);
  if (f < 0) return {};
  return session->Features().features[size_t(f)].options[selections[size_t(f)]].keyword;
}

void UiTree::EvaluateConstraints() {
  const FeatureSet& fs = session->Features();
  for (size_t i = 0; i < items.size(); ++i) {
    int f = itemFeature[i];
    if (f < 0) continue;
    OPTTYPE* type = items[i].pOptType;
    for (WORD o = 0; o < type->Count; ++o) {
      BYTE& flags = type->pOptParam[o].Flags;
      if (ConflictsWith(fs, selections, f, o)) {
        flags |= OPTPF_OVERLAY_WARNING_ICON;
      } else {
        flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
      }
    }
  }
}

void UiTree::StoreSelections() { session->PutSelections(&devmode, selections); }

HRESULT UiTree::CallCommonUIProp() {
  IPrintOemUI2* plugin = session->Plugin();
  if (!plugin) return E_FAIL;
  param.pOEMOptItems = nullptr;
  param.cOEMOptItems = 0;
  HRESULT hr = plugin->CommonUIProp(mode, &param);
  if (FAILED(hr)) return hr;
  DWORD count = std::min<DWORD>(param.cOEMOptItems, 1024);
  oemItems.assign(count, OPTITEM{});
  for (auto& item : oemItems) item.cbSize = sizeof(OPTITEM);
  param.pOEMOptItems = oemItems.empty() ? nullptr : oemItems.data();
  param.cOEMOptItems = count;
  if (count == 0) return hr;
  return plugin->CommonUIProp(mode, &param);
}

std::unique_ptr<UiTree> DriverSession::BuildTree(DWORD mode, std::vector<BYTE> devmode) {
  std::unique_ptr<UiTree> tree(new UiTree());
  RegisterTree(tree.get(), true);
  UiTree* t = tree.get();
  t->obj = OEMUIOBJ{sizeof(OEMUIOBJ), nullptr};
  t->obj.pOemUIProcs = HostProcs();
  t->session = this;
  t->mode = mode;
  if (devmode.size() != DevmodeSize()) devmode = DefaultDevmode();
  t->devmode = std::move(devmode);
  t->selections = SelectionsOf(t->devmode);
  const FeatureSet& fs = *m_features;
  auto* dm = reinterpret_cast<DEVMODEW*>(t->devmode.data());
  for (size_t f = 0; f < fs.features.size(); ++f) {
    const FeatureDef& def = fs.features[f];
    if (def.concealed || def.printerProperty != (mode == OEMCUIP_PRNPROP)) continue;
    t->keywords.push_back(def.keyword);
    USERDATA ud{};
    ud.dwSize = sizeof(USERDATA);
    ud.dwItemID = f;
    ud.pKeyWordName = t->keywords.back().data();
    t->userData.push_back(ud);
    std::vector<OPTPARAM> params;
    for (const auto& o : def.options) {
      t->texts.push_back(o.name);
      OPTPARAM p{};
      p.cbSize = sizeof(OPTPARAM);
      p.pData = t->texts.back().data();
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
    item.UserData = reinterpret_cast<ULONG_PTR>(&t->userData.back());
    item.pName = t->texts.back().data();
    item.Sel = t->selections[f];
    item.pOptType = &t->types.back();
    item.DMPubID = def.dmPubId;
    t->items.push_back(item);
    t->itemFeature.push_back(static_cast<int>(f));
  }
  if (mode == OEMCUIP_DOCPROP) {
    // The copies item: its Sel is the number of copies.
    std::vector<OPTPARAM> params(2, OPTPARAM{sizeof(OPTPARAM), 0, 0, nullptr, 0, 0, {0, 0}});
    t->texts.push_back(u"Copies");
    params[0].pData = t->texts.back().data();
    t->params.push_back(std::move(params));
    OPTTYPE type{};
    type.cbSize = sizeof(OPTTYPE);
    type.Type = TVOT_UDARROW;
    type.Count = 2;
    type.pOptParam = t->params.back().data();
    t->types.push_back(type);
    t->texts.push_back(u"Copies");
    OPTITEM item{};
    item.cbSize = sizeof(OPTITEM);
    item.Level = 1;
    item.pName = t->texts.back().data();
    item.Sel = dm->dmCopies;
    item.pOptType = &t->types.back();
    item.DMPubID = DMPUB_COPIES_COLLATE;
    t->items.push_back(item);
    t->itemFeature.push_back(-1);
  }
  t->EvaluateConstraints();
  t->param.cbSize = sizeof(OEMCUIPPARAM);
  t->param.poemuiobj = &t->obj;
  t->param.hPrinter = m_printer;
  t->param.pPrinterName = m_printerName.data();
  t->param.hModule = m_module;
  t->param.pPublicDM = dm;
  t->param.pOEMDM = m_oemSize ? t->devmode.data() + sizeof(DEVMODEW) + sizeof(CorePrivate) : nullptr;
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
  static const std::vector<OptionDef> none;
  auto list = [&](BYTE id) -> const std::vector<OptionDef>& {
    const auto* o = optionsOf(id);
    return o ? *o : none;
  };
  auto* out = reinterpret_cast<BYTE*>(output);
  int result = -1;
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
    case DC_DUPLEX: result = optionsOf(DMPUB_DUPLEX) && list(DMPUB_DUPLEX).size() > 1 ? 1 : 0; break;
    case DC_COLORDEVICE: result = optionsOf(DMPUB_COLOR) && list(DMPUB_COLOR).size() > 1 ? 1 : 0; break;
    case DC_COPIES: result = 9999; break;
    case DC_COLLATE: result = 1; break;
    case DC_ORIENTATION: result = 90; break;
    case DC_SIZE: result = sizeof(DEVMODEW); break;
    case DC_EXTRA: result = static_cast<int>(sizeof(CorePrivate) + m_oemSize); break;
    case DC_VERSION: result = DM_SPECVERSION; break;
    case DC_DRIVER: result = 0x0600; break;
    case DC_FIELDS: result = static_cast<int>(reinterpret_cast<const DEVMODEW*>(DefaultDevmode().data())->dmFields); break;
    default: return -1;
  }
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
  if (!m_plugin) return DOCUMENTEVENT_UNSUPPORTED;
  INT result = DOCUMENTEVENT_SUCCESS;
  HRESULT hr = m_plugin->DocumentEvent(m_printer, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, &result);
  if (hr == E_NOTIMPL) return DOCUMENTEVENT_UNSUPPORTED;
  return FAILED(hr) ? DOCUMENTEVENT_FAILURE : result;
}

BOOL DriverSession::PrinterEvent(int event, DWORD flags, LPARAM lParam) {
  if (!m_plugin) return TRUE;
  return SUCCEEDED(m_plugin->PrinterEvent(m_printerName.data(), event, flags, lParam));
}

}  // namespace platform::printdriver
