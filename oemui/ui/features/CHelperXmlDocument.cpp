// CHelperXmlDocument: loading the helper XML document and selecting its sections.
#include "CHelperXmlDocument.h"

#include <string>

namespace {

// A BSTR for one call, freed at the end of the scope.
class TempBstr {
 public:
  // Throws std::bad_alloc when the copy cannot be made, so a selection is never handed a null
  // query string. The temporary lives until the end of the full expression that builds it, so the
  // BSTR stays valid for the whole selectSingleNode or selectNodes call.
  explicit TempBstr(LPCWSTR text) : m_b(SysAllocString(text)) {
    if (!m_b) throw std::bad_alloc();
  }
  ~TempBstr() { SysFreeString(m_b); }
  TempBstr(const TempBstr&) = delete;
  TempBstr& operator=(const TempBstr&) = delete;
  operator BSTR() const { return m_b; }

 private:
  BSTR m_b;
};

// Copies a BSTR into a buffer of `capacity` characters (cut), then frees it.
int CopyOut(BSTR text, WCHAR* buffer, int capacity) {
  // Callers pass a capacity of at least 1. The copy keeps at most capacity - 1 characters plus the
  // terminator: a 300-character text with capacity 256 yields 255 characters and a 0 at index 255.
  int n = static_cast<int>(SysStringLen(text));
  if (n > capacity - 1) n = capacity - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  SysFreeString(text);
  return 1;
}

}  // namespace

CHelperXmlDocument::CHelperXmlDocument() {
  // S_FALSE (the thread is in its apartment already) counts an entry too, which Release leaves;
  // only a refused entry (another apartment, or a failure) is not this object's to undo.
  m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ? 1 : 0;
}

CHelperXmlDocument::~CHelperXmlDocument() { Release(); }

void CHelperXmlDocument::ReleaseLists() {
  // Pointers to the members, so one loop both releases and nulls every list.
  IXMLDOMNodeList** lists[] = {&m_macroList,   &m_featuresList, &m_eventsList,     &m_presetsList,
                               &m_deviceSettingsList, &m_rollWidthList, &m_rollTypeList, &m_borderlessList,
                               &m_macroList2,  &m_jobUiEventList, &m_pmlObjectList, &m_taskList,
                               &m_rollSheetData, &m_groupsList};
  for (IXMLDOMNodeList** list : lists) {
    if (*list) (*list)->Release();
    *list = nullptr;
  }
  // The component node belongs to the same loaded document, so it is dropped together with the
  // lists. Load depends on this before it selects the node again.
  if (m_component) m_component->Release();
  m_component = nullptr;
}

void CHelperXmlDocument::Release() {
  LocalFree(m_path);
  m_path = nullptr;
  ReleaseLists();
  if (m_document) m_document->Release();
  m_document = nullptr;
  if (m_comInitialised) CoUninitialize();
  m_comInitialised = 0;
}

int CHelperXmlDocument::CreateAndLoad() {
  if (m_document) m_document->Release();
  m_document = nullptr;
  // Any earlier document was released just above, so a reload never keeps two documents.
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&m_document))) ||
      !m_document) {
    // Nulled again so a failed creation never leaves a value that Release would later call.
    m_document = nullptr;
    return 0;
  }
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(m_path);
  if (!source.bstrVal) return 0;
  VARIANT_BOOL parsed = VARIANT_FALSE;
  // The load counts only when it returns S_OK. Any other result, such as S_FALSE, gives 0.
  // VariantClear then frees the BSTR copy of the path.
  HRESULT hr = m_document->load(source, &parsed);
  VariantClear(&source);
  return hr == S_OK ? 1 : 0;
}

HRESULT CHelperXmlDocument::SelectSection(LPCWSTR path, IXMLDOMNodeList** list) {
  return SelectList(m_component, path, list);
}

int CHelperXmlDocument::HasElement(LPCWSTR path) {
  XmlRef<IXMLDOMNode> node;
  return SelectSingle(m_component, path, &node) == S_OK && node ? 1 : 0;
}

int CHelperXmlDocument::Load(LPCWSTR path) {
  // Cleared first so that every early return below leaves the document marked as not loaded.
  m_loaded = 0;
  if (!path) return 0;
  // The old lists and component are dropped before the path is replaced. CreateAndLoad reads
  // m_path, so the copy has to happen before it is called.
  ReleaseLists();
  LocalFree(m_path);
  size_t chars = static_cast<size_t>(lstrlenW(path)) + 1;
  m_path = static_cast<WCHAR*>(LocalAlloc(LPTR, chars * sizeof(WCHAR)));
  if (!m_path) return 0;
  lstrcpynW(m_path, path, static_cast<int>(chars));
  if (!CreateAndLoad()) return 0;

  // Every section query below runs relative to this component node. Without the node, each of them
  // would fail with E_POINTER.
  if (SelectSingle(m_document, u"device/software/component[name $ieq$ \"Tarvo\"]", &m_component) != S_OK ||
      !m_component) {
    return 0;
  }
  // Only a failure to select the features or macros aborts the load. The results of the other
  // section selections are ignored.
  SelectSection(u"//helper/events/event", &m_eventsList);
  if (FAILED(SelectSection(u"//helper/features/feature", &m_featuresList)) ||
      FAILED(SelectSection(u"//helper/macros/macro", &m_macroList))) {
    return 0;
  }
  int country = UserCountryCode();
  if (!HasElement(u"//helper/presets/preset")) {
    // Country code 81 prefers the Japanese preset list. If that list has no element, or for any
    // other country, the English list is used.
    LPCWSTR presets = country == 81 ? u"//helper/presets/presetjapanese" : u"//helper/presets/presetenglish";
    if (!HasElement(presets)) presets = u"//helper/presets/presetenglish";
    SelectSection(presets, &m_presetsList);
  }
  SelectSection(u"//helper/JobUIEventInfo/JobUIEvent", &m_jobUiEventList);
  SelectSection(u"//helper/BorderlessSettings/Borderless", &m_borderlessList);
  SelectSection(u"//helper/macros/macro", &m_macroList2);
  SelectSection(u"//helper/DocUISettings/DocSetting", &m_taskList);
  SelectSection(u"//helper/PmlOIDs/pmldata", &m_pmlObjectList);
  LPCWSTR settings =
      country == 81 ? u"//helper/DeviceSettings/japanesesetting" : u"//helper/DeviceSettings/englishsetting";
  // Device settings are selected only when the locale's element exists, so m_deviceSettingsList
  // can stay null.
  if (HasElement(settings)) SelectSection(settings, &m_deviceSettingsList);
  SelectSection(u"//helper/ZRNRollSheetData", &m_rollSheetData);
  SelectSection(u"//helper/ZRNDeviceSetting/RollWidth", &m_rollWidthList);
  SelectSection(u"//helper/ZRNDeviceSetting/RollType", &m_rollTypeList);
  SelectSection(u"//helper/groups/group", &m_groupsList);
  m_loaded = 1;
  return 1;
}

int CHelperXmlDocument::UserCountryCode() {
  WCHAR value[16] = {};
  // Falls back to 1 when the locale cannot be read.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, value, 16) <= 0) return 1;
  int code = 0;
  // Reads the leading decimal digits, so "81" gives 8 and then 81. Accumulation stops once the
  // code reaches 100000, which keeps it well inside int range.
  for (const WCHAR* c = value; *c >= u'0' && *c <= u'9' && code < 100000; ++c) code = code * 10 + (*c - u'0');
  return code;
}

int CHelperXmlDocument::ReadNodeText(IXMLDOMNode* node, WCHAR* buffer, int capacity) {
  // The buffer is emptied first, so a caller sees an empty string on every failure path.
  if (capacity > 0) buffer[0] = 0;
  if (!node || capacity <= 0) return 0;
  BSTR text = nullptr;
  if (node->get_text(&text) != S_OK || !text) return 0;
  return CopyOut(text, buffer, capacity);
}

int CHelperXmlDocument::ReadChildText(IXMLDOMNode* node, LPCWSTR path, WCHAR* buffer, int capacity) {
  if (capacity > 0) buffer[0] = 0;
  XmlRef<IXMLDOMNode> child;
  // A null node makes SelectSingle return E_POINTER, so this also returns 0 with an empty buffer.
  if (SelectSingle(node, path, &child) != S_OK || !child) return 0;
  return ReadNodeText(child.Get(), buffer, capacity);
}

int CHelperXmlDocument::ReadNodeName(IXMLDOMNode* node, WCHAR* buffer, int capacity) {
  if (capacity > 0) buffer[0] = 0;
  if (!node || capacity <= 0) return 0;
  BSTR name = nullptr;
  if (node->get_nodeName(&name) != S_OK || !name) return 0;
  return CopyOut(name, buffer, capacity);
}

HRESULT CHelperXmlDocument::SelectSingle(IXMLDOMNode* node, LPCWSTR path, IXMLDOMNode** out) {
  *out = nullptr;
  if (!node) return E_POINTER;
  // Clears *out first, so a caller holding an XmlRef never sees a stale pointer after a failure.
  return node->selectSingleNode(TempBstr(path), out);
}

HRESULT CHelperXmlDocument::SelectList(IXMLDOMNode* node, LPCWSTR path, IXMLDOMNodeList** out) {
  *out = nullptr;
  if (!node) return E_POINTER;
  return node->selectNodes(TempBstr(path), out);
}

int CHelperXmlDocument::FindChildByName(IXMLDOMNode* node, LPCWSTR element, LPCWSTR name, IXMLDOMNode** out) {
  *out = nullptr;
  if (!node || !element) return 0;
  WCHAR path[128];
  // With no name, the first `element` child is returned with its own added reference, because
  // `first` releases its reference when it goes out of scope.
  if (!name) {
    XmlRef<IXMLDOMNode> first;
    if (FAILED(SelectSingle(node, element, &first))) return 0;
    *out = first.Get();
    if (*out) (*out)->AddRef();
    return 1;
  }
  // Limits the element to 100 characters so that "<element>//name" fits in path[128]. For example,
  // "switch" becomes "switch//name".
  if (lstrlenW(element) > 100) return 0;
  wnsprintfW(path, std::size(path), u"%s//%s", element, u"name");
  XmlRef<IXMLDOMNodeList> names;
  if (FAILED(SelectList(node, path, &names)) || !names) return 0;
  LONG length = 0;
  if (names->get_length(&length) != S_OK) return 0;
  WCHAR text[kXmlValueChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> item;
    // A failed item read ends the search, and the function still returns 1 with *out null.
    if (names->get_item(i, &item) != S_OK || !item) break;
    if (ReadNodeText(item.Get(), text, kXmlValueChars) && _wcsicmp(text, name) == 0) {
      item->get_parentNode(out);
      return 1;
    }
  }
  return 1;
}

BOOL CHelperXmlDocument::LookupCaseData(LPCWSTR feature, LPCWSTR switchName, LPCWSTR caseName, WCHAR** text) {
  if (!text) return FALSE;
  *text = nullptr;
  if (!m_featuresList || !feature || !switchName || !caseName) return FALSE;
  LONG length = 0;
  if (m_featuresList->get_length(&length) != S_OK) return FALSE;
  XmlRef<IXMLDOMNode> featureNode;
  WCHAR name[kXmlValueChars];
  // The loop stops at the first feature whose "name" child matches. Take moves the reference out
  // of `item`, so it is not released at the end of the iteration.
  for (LONG i = 0; i < length && !featureNode; ++i) {
    XmlRef<IXMLDOMNode> item;
    if (m_featuresList->get_item(i, &item) != S_OK || !item) break;
    if (ReadChildText(item.Get(), u"name", name, kXmlValueChars) && _wcsicmp(name, feature) == 0) featureNode.Take(item);
  }
  if (!featureNode) return FALSE;
  XmlRef<IXMLDOMNode> switchNode;
  if (!FindChildByName(featureNode.Get(), u"switch", switchName, &switchNode) || !switchNode) return FALSE;
  XmlRef<IXMLDOMNode> caseNode;
  // A missing named case falls back to the first "case_default" child of the same switch.
  if (!FindChildByName(switchNode.Get(), u"case", caseName, &caseNode) || !caseNode) {
    if (!FindChildByName(switchNode.Get(), u"case_default", nullptr, &caseNode) || !caseNode) return FALSE;
  }
  WCHAR data[1024];
  // The data is read into 1024 characters, so longer text arrives cut short. An empty data element
  // counts as not found.
  if (!ReadChildText(caseNode.Get(), u"data", data, 1024) || !data[0]) return FALSE;
  int chars = lstrlenW(data) + 1;
  *text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(chars) * 2));
  if (!*text) return FALSE;
  lstrcpynW(*text, data, chars);
  return TRUE;
}
