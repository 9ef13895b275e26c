// CHelperXmlDocument: one helper XML document of the printer driver, loaded through the platform's
// XML DOM, with the node lists of its sections.
#pragma once

#include "WarningDialogRequest.h"
#include "platform/Platform.h"
#include "platform/XmlDom.h"

// Holds one DOM interface and releases it at the end of its scope.
template <class T>
class XmlRef {
 public:
  XmlRef() = default;
  ~XmlRef() { Reset(); }
  XmlRef(const XmlRef&) = delete;
  XmlRef& operator=(const XmlRef&) = delete;
  XmlRef(XmlRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  T** operator&() {
    Reset();
    return &m_p;
  }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  // Takes over a reference the caller owns.
  void Adopt(T* p) {
    Reset();
    m_p = p;
  }
  // Takes over another holder's interface.
  void Take(XmlRef& other) {
    Reset();
    m_p = other.m_p;
    other.m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

// Capacity in characters of the engine's value buffers and of the Feature.Option parts.
constexpr int kXmlValueChars = 256;
constexpr int kXmlOptionChars = 80;

class CHelperXmlDocument {
 public:
  // Enters the calling thread's single-threaded apartment (a first entry or a further one); Release
  // or the destructor leaves it again, so the thread ends as it was.
  CHelperXmlDocument();
  ~CHelperXmlDocument();
  CHelperXmlDocument(const CHelperXmlDocument&) = delete;
  CHelperXmlDocument& operator=(const CHelperXmlDocument&) = delete;

  // Creates the DOM document and loads the stored path; 1 only when the load parsed the file. The
  // document interface stays held either way.
  int CreateAndLoad();
  // Copies the path, loads it and selects the sections; 1 when the component node and the features
  // and macro lists exist. The loaded flag follows the result; the document stays open on failure.
  int Load(LPCWSTR path);
  // Gives back the path, the document, the component node and every list (each nulled), and
  // undoes this object's COM initialisation. The loaded flag is left as it is.
  void Release();

  // ---- Shared reading helpers (all return 0 when the node or its text cannot be read) ----
  // The node's text into `buffer` (cut to capacity - 1 characters).
  static int ReadNodeText(IXMLDOMNode* node, WCHAR* buffer, int capacity);
  // The text of the first child selected by `path` below `node`.
  static int ReadChildText(IXMLDOMNode* node, LPCWSTR path, WCHAR* buffer, int capacity);
  // The node's element name into `buffer`.
  static int ReadNodeName(IXMLDOMNode* node, WCHAR* buffer, int capacity);
  // The first node selected by `path` below `node` (S_FALSE and null when none).
  static HRESULT SelectSingle(IXMLDOMNode* node, LPCWSTR path, IXMLDOMNode** out);
  static HRESULT SelectList(IXMLDOMNode* node, LPCWSTR path, IXMLDOMNodeList** out);

  // The data of a case of a feature's switch (devtools' service tables): in the features list the
  // feature named `feature`, its "switch" named `switchName`, that switch's "case" named `caseName`
  // (else its first "case_default"), and the text of its "data" child. TRUE and a LocalAlloc'd copy
  // in `text` when that text is not empty; FALSE when a step is missing. Names compare without
  // regard to case.
  BOOL LookupCaseData(LPCWSTR feature, LPCWSTR switchName, LPCWSTR caseName, WCHAR** text);
  // Child search: below `node`, the parent of the first "<element>//name" whose text equals `name`
  // (any case), or without a name the first `element` child. 1 when the selection could be made
  // (the node may still be null).
  static int FindChildByName(IXMLDOMNode* node, LPCWSTR element, LPCWSTR name, IXMLDOMNode** out);

  DWORD m_loaded = 0;
  DWORD m_comInitialised = 0;
  DWORD m_popupAnswer = 0;
  WCHAR* m_path = nullptr;
  IXMLDOMDocument* m_document = nullptr;
  IXMLDOMNode* m_component = nullptr;
  IXMLDOMNodeList* m_macroList = nullptr;
  IXMLDOMNodeList* m_featuresList = nullptr;
  IXMLDOMNodeList* m_eventsList = nullptr;
  IXMLDOMNodeList* m_presetsList = nullptr;
  IXMLDOMNodeList* m_deviceSettingsList = nullptr;
  IXMLDOMNodeList* m_rollWidthList = nullptr;
  IXMLDOMNodeList* m_rollTypeList = nullptr;
  IXMLDOMNodeList* m_borderlessList = nullptr;
  IXMLDOMNodeList* m_macroList2 = nullptr;
  IXMLDOMNodeList* m_jobUiEventList = nullptr;
  IXMLDOMNodeList* m_pmlObjectList = nullptr;
  IXMLDOMNodeList* m_taskList = nullptr;
  IXMLDOMNodeList* m_rollSheetData = nullptr;
  IXMLDOMNodeList* m_groupsList = nullptr;

  // ---- Quality-mapping fields (written by the action statements) ----
  DWORD m_photoPaperState = 2;
  DWORD m_photoPaperChoice = 0;
  DWORD m_qualityGroupState = 0;
  DWORD m_qualityGroupHidden[6] = {};
  DWORD m_selectedQualityGroup = 0;
  WCHAR m_resolutionOption[kXmlOptionChars] = {};
  WCHAR m_enhancementOption[kXmlOptionChars] = {};
  DWORD m_turboModeState = 0;
  DWORD m_turboModeOff = 1;
  WCHAR m_printQualityOption[kXmlOptionChars] = {};
  WCHAR m_lpiOption[kXmlOptionChars] = {};

  WarningDialogRequest m_popup = {};
  WCHAR m_mediaTypeValue[kXmlValueChars] = {};
  WCHAR m_qualityGroupValue[kXmlValueChars] = {};
  WCHAR m_qualityImportValue[kXmlValueChars] = {};

 protected:
  // The user's country code (LOCALE_ICOUNTRY of the user default locale); 1 when unreadable.
  static int UserCountryCode();

 private:
  void ReleaseLists();
  // Selects `path` from the component node into `list`; the selection's result.
  HRESULT SelectSection(LPCWSTR path, IXMLDOMNodeList** list);
  // 1 when `path` selects at least one element.
  int HasElement(LPCWSTR path);
};
