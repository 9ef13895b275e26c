// CServicesBase: the Services page built at WM_INITDIALOG (UI text module and help path, the
// Internet services list, one button per service of the model, labels, layout and states).
#include <cwchar>

#include "CHelperXmlDocument.h"
#include "CQueryMemo.h"
#include "CServicesBase.h"
#include "ServiceAddress.h"
#include "ServicesIds.h"

namespace {

// The Internet services with a printer-data switch: listed unless the switch's low word is 0.
struct InetSwitch {
  // Compared case-insensitively with each QXLumbrook keyword; a keyword found in no row is always
  // listed.
  const char16_t* keyword;
  // Name of the printer-data DWORD read for that keyword: the service is dropped only when the
  // read succeeds and its low word is 0, so an unreadable value keeps it listed.
  const char16_t* value;
};
constexpr InetSwitch kInetSwitches[] = {
    {u"Inet_SID_264_BID_514_HID_266", u"TalvOnlineDiag"},
    {u"Inet_SID_251_BID_514_HID_267", u"TalvOnlineSupport"},
    {u"Inet_SID_252_BID_514_HID_268", u"TalvOnlineProdManuals"},
    {u"Inet_SID_253_BID_514_HID_269", u"TalvOnlineDriverUpdates"},
    {u"Inet_SID_279_BID_514_HID_280", u"TalvOnlineOrderSupplies"},
};

// One page of the embedded web server (rows of the service table with a key prefix).
struct WebPageRow {
  // Matched case-insensitively against the start of a PSServicesOption key, so "PrnStat" followed
  // by anything selects the first row.
  const char16_t* prefix;
  ServiceFlag flag;
  // The row's position is the page index into m_pszWebTargets and m_dwWebHelpIds, and
  // LaunchService maps status, media, queue, docs and trouble to 0 through 4, so this order must
  // stay.
  int button;
  int label;
  // Default picture and label ids, handed to ParseServiceEntry, which can replace them from the
  // key.
  int bitmap;
  int text;
  // Fallback label text given to SetItemText with the label id.
  const char16_t* english;
};
constexpr WebPageRow kWebPages[] = {
    {u"PrnStat", SF_PRN_STAT, IDC_EWS_STATUS, IDC_EWS_STATUS_TEXT, 270, 236, u"&Status of my Printer"},
    {u"CkMedia", SF_CK_MEDIA, IDC_EWS_MEDIA, IDC_EWS_MEDIA_TEXT, 271, 237, u"&Check Media Available"},
    {u"ManageQ", SF_MANAGE_Q, IDC_EWS_QUEUE, IDC_EWS_QUEUE_TEXT, 272, 238, u"&Manage my Printer's Queue"},
    {u"UserHlp", SF_USER_HLP, IDC_EWS_DOCS, IDC_EWS_DOCS_TEXT, 273, 239, u"Access &User Documentation"},
    {u"Trouble", SF_TROUBLE, IDC_EWS_TROUBLE, IDC_EWS_TROUBLE_TEXT, 274, 272, u"&Troubleshoot my Printer"},
};

// The pairs enabled or disabled by their flag at the end of the construction.
struct FlagPair {
  ServiceFlag flag;
  int button;
  int label;
};
// The embedded web server pages are not in this table: their enabled state is fixed when they are
// placed.
constexpr FlagPair kFlagPairs[] = {
    {SF_HLP_WITH_LIGHTS, IDC_LIGHTS, IDC_LIGHTS_TEXT},       {SF_SUPP_INFO, IDC_SUPPLIES, IDC_SUPPLIES_TEXT},
    {SF_EMBEDDED_SERVER, IDC_EWS, IDC_EWS_TEXT},             {SF_SUPPORT_WEBSITE, IDC_SUPPORT_SITE, IDC_SUPPORT_SITE_TEXT},
    {SF_CONFIGURATION_PAGE, IDC_CONFIG_PAGE, IDC_CONFIG_PAGE_TEXT}, {SF_TOOLBOX, IDC_TOOLBOX, IDC_TOOLBOX_TEXT},
    {SF_QXVD, IDC_QXVD, IDC_QXVD_TEXT},                      {SF_COLOR_USAGE_LOG, IDC_COLOR_LOG, IDC_COLOR_LOG_TEXT},
    {SF_ALIGN, IDC_CALIBRATE, IDC_CALIBRATE_TEXT},           {SF_CALIBRATE_COLOR, IDC_CAL_COLOR, IDC_CAL_COLOR_TEXT},
    {SF_CLEAN, IDC_CLEAN, IDC_CLEAN_TEXT},
};

// The buttons that get the hand cursor, in order.
constexpr int kHandButtons[] = {IDC_LIGHTS,      IDC_SUPPLIES,   IDC_EWS_STATUS, IDC_EWS,        IDC_EWS_MEDIA,
                                IDC_CONFIG_PAGE, IDC_EWS_QUEUE,  IDC_SUPPORT_SITE, IDC_EWS_DOCS, IDC_CALIBRATE,
                                IDC_EWS_TROUBLE, IDC_CAL_COLOR,  IDC_CLEAN};

// Shown and given texts together when an Internet services list exists; otherwise all of them are
// hidden and disabled.
constexpr int kInetControls[] = {IDC_INET_LIST, IDC_INET_GO, IDC_INET_DESCRIPTION, IDC_INET_PICTURE, IDC_INET_GROUP};

// Frees a keyword or display-text array of the feature helpers at the end of a scope.
struct StringArray {
  // Owned for the enclosing scope; the destructor hands items and count to FreeStringArray.
  WCHAR** items = nullptr;
  DWORD count = 0;
  ~StringArray() { CDriverHelper::FreeStringArray(items, count); }
};

// Only the prefix's length is compared, ignoring case: "TroubleX" matches "Trouble".
bool HasPrefix(LPCWSTR key, LPCWSTR prefix) { return _wcsnicmp(key, prefix, lstrlenW(prefix)) == 0; }

}  // namespace

// Either copies the pre-read display text at `index`, or asks the helper for the key's name; the
// caller frees `*out` with LocalFree in both cases.
bool CServicesBase::ServiceDisplayText(WCHAR* const* names, DWORD nameCount, DWORD keyCount, DWORD index, LPCWSTR key,
                                       WCHAR** out) {
  *out = nullptr;
  // The name list is used only when it is exactly as long as the keyword list; otherwise index i
  // cannot be taken to name key i.
  if (names && nameCount == keyCount && index < nameCount && names[index]) {
    // Length plus the terminator; the byte size is twice that for 16-bit characters, e.g. "Clean"
    // needs 6 characters, 12 bytes.
    int chars = lstrlenW(names[index]) + 1;
    *out = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(chars) * 2));
    if (*out) lstrcpynW(*out, names[index], chars);
    return *out != nullptr;
  }
  // Fallback lookup; true only when the helper succeeds and returns text.
  return key && m_helper.OptionKeywordToName(m_pDriverParam, u"PSServicesOption", key, out) == HR_OK && *out;
}

BOOL CServicesBase::OnInitPage(HWND page, LPARAM lParam) {
  // lParam is the PROPSHEETPAGEW of WM_INITDIALOG; its hInstance is the module of the colour usage
  // log picture and of the web pages' pictures without a web server.
  if (!lParam) throw CExceptSetLastErr(ERROR_INVALID_PARAMETER);
  HMODULE devtools = reinterpret_cast<PROPSHEETPAGEW*>(lParam)->hInstance;
  if (!devtools) devtools = m_hInstance;

  // UI text module and help file of the printer. Each of them reads the driver's record and its INI
  // file: a memo keeps the answers for this handle while it is open.
  HANDLE printer = nullptr;
  {
    // This memo ends with the printer handle, before the page's own memo starts.
    CQueryMemo memo;
    if (OpenPrinterW(m_pszPrinterName, &printer, nullptr)) {
      m_helper.LoadUiTextModule(printer);
      WCHAR* help = nullptr;
      // Only a result of 1 with text counts; m_szHelpFile takes at most 260 characters and the
      // terminator.
      if (m_helper.GetHtmlHelpPath(printer, &help) == 1 && help) lstrcpynW(m_szHelpFile, help, 261);
      LocalFree(help);
      ClosePrinter(printer);
    }
  }
  // The rest of the page asks for the driver's files of the sheet's printer again and again.
  CQueryMemo memo;
  // May be null: place then loads no picture and returns false.
  HMODULE ui = m_helper.StringModule();

  // m_hControls must be filled before RecordLayout reads it, and the rectangles must be recorded
  // before ArrangeServiceButtons moves anything, since it places from them.
  GetPageControls(page);
  RecordLayout(page);
  SetItemText(71, ControlWindow(IDC_HELP_BUTTON), u"Help");

  // The helper XML, whose QXLumbrook feature holds the Internet services' addresses.
  CHelperXmlDocument* document = nullptr;
  // The list is built whenever an XML path was found, even if the document failed to allocate; its
  // entries then have empty targets.
  bool xmlPath = false;
  {
    StringArray files;
    WCHAR* path = nullptr;
    if (m_helper.GetFeatureOptionKeywords(m_pDriverParam, u"QXXMLFileUsed", &files.items, &files.count, 1) == HR_OK &&
        files.count > 0 && m_helper.GetDriverFilePath(PrinterHandle(), &path, files.items[0]) && path) {
      xmlPath = true;
      // A null document skips Load and every later lookup.
      document = new (std::nothrow) CHelperXmlDocument();
      if (document) document->Load(path);
    }
    LocalFree(path);
  }
  bool inetShown = false;
  {
    StringArray services;
    if (m_helper.GetFeatureOptionKeywords(m_pDriverParam, u"QXLumbrook", &services.items, &services.count, 1) ==
            HR_OK &&
        xmlPath && services.count > 0) {
      // One entry per keyword; m_nInetCount rises at most once per keyword, so it never passes
      // services.count.
      m_pInetServices =
          static_cast<InetServiceEntry*>(LocalAlloc(LPTR, sizeof(InetServiceEntry) * static_cast<SIZE_T>(services.count)));
    }
    if (m_pInetServices) {
      inetShown = true;
      m_fShown[SF_INET_LIST] = TRUE;
      for (int id : kInetControls) ShowWindow(ControlWindow(id), SW_SHOW);
      SetItemText(270, ControlWindow(IDC_INET_GO), u"&Go!");
      SetItemText(271, ControlWindow(IDC_INET_GROUP), u"&Internet Services");
      HWND list = ControlWindow(IDC_INET_LIST);
      for (DWORD i = 0; i < services.count; ++i) {
        LPCWSTR keyword = services.items[i];
        // The end marker stops the list; keywords after it are ignored.
        if (_wcsicmp(keyword, u"QXLumbrookEnd") == 0) break;
        // The slot at m_nInetCount is refilled by the next keyword when a service is dropped, so
        // entry i matches combo item i.
        InetServiceEntry& entry = m_pInetServices[m_nInetCount];
        WCHAR* data = nullptr;
        if (document) document->LookupCaseData(u"QXLumbrook", u"QXLumbrook", keyword, &data);
        // Defaults passed to ParseServiceEntry, which fills the three numbers from the keyword
        // through these pointers.
        int stringId = 263, bitmapId = 276, descriptionId = 0;
        ParseServiceEntry(keyword, &stringId, &bitmapId, &descriptionId);
        entry = InetServiceEntry{};
        entry.bitmapId = static_cast<DWORD>(bitmapId);
        if (m_pModule) {
          m_pModule->GetString(stringId, entry.name, 256);
          m_pModule->GetString(descriptionId, entry.description, 256);
        }
        // Cut to 259 characters and the terminator.
        if (data) lstrcpynW(entry.target, data, 260);
        LocalFree(data);
        bool listed = true;
        for (const InetSwitch& row : kInetSwitches) {
          if (_wcsicmp(keyword, row.keyword) != 0) continue;
          DWORD value = 0, type = 0, needed = 0;
          if (GetPrinterDataW(PrinterHandle(), const_cast<LPWSTR>(row.value), &type, reinterpret_cast<LPBYTE>(&value),
                              sizeof(value), &needed) == ERROR_SUCCESS &&
              LOWORD(value) == 0) {
            listed = false;
          }
        }
        if (!listed) continue;
        // Appended at the end (index -1), keeping combo indexes equal to entry indexes.
        SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry.name));
        ++m_nInetCount;
      }
      m_nInetSel = 0;
      SendMessageW(list, CB_SETCURSEL, m_nInetSel, 0);
      // Without any listed service the description is left empty.
      SetWindowTextW(ControlWindow(IDC_INET_DESCRIPTION), m_nInetCount ? m_pInetServices[0].description : u"");
      EnableWindow(ControlWindow(IDC_INET_GO), FALSE);
    }
  }
  // Release runs before delete; the document is not used after the list is built.
  if (document) {
    document->Release();
    delete document;
  }
  if (!inetShown) {
    for (int id : kInetControls) {
      ShowWindow(ControlWindow(id), SW_HIDE);
      EnableWindow(ControlWindow(id), FALSE);
    }
  }

  // One button per service of the model.
  StringArray keys;
  // Without service keywords the page returns here, so arrangement, mirroring, the final enabling
  // and the hand cursors are all skipped.
  if (m_helper.GetFeatureOptionKeywords(m_pDriverParam, u"PSServicesOption", &keys.items, &keys.count, 1) != HR_OK) {
    return TRUE;
  }
  StringArray names;
  bool namesRead = m_helper.GetFeatureOptionNames(m_pDriverParam, u"PSServicesOption", &names.items, &names.count) ==
                   HR_OK;
  // The display text of key i (each lookup of its own would read the whole list from the core
  // driver again).
  auto displayText = [&](DWORD i, LPCWSTR key, WCHAR** out) -> bool {
    return ServiceDisplayText(namesRead ? names.items : nullptr, names.count, keys.count, i, key, out);
  };
  // Counts placed buttons, plus a QXVD picture kept without a text; ArrangeServiceButtons takes it
  // as its count, whose base gap is 40 divided by it.
  int placed = 0;
  // Places a button and its label; its picture is kept in the button's own bitmap slot, so every
  // placed button gets one however many the model places.
  auto place = [&](ServiceFlag flag, int button, int label, int bitmap, HMODULE from, bool enable) -> bool {
    // SF_COUNT marks a pair with no flag to set.
    if (flag != SF_COUNT) m_fShown[flag] = TRUE;
    ShowWindow(ControlWindow(button), SW_SHOW);
    ShowWindow(ControlWindow(label), SW_SHOW);
    // Only the supplies pair is enabled here; the others get their state from kFlagPairs at the
    // end.
    if (enable) {
      EnableWindow(ControlWindow(button), TRUE);
      EnableWindow(ControlWindow(label), TRUE);
    }
    HBITMAP picture = from ? LoadBitmapW(from, MAKEINTRESOURCEW(bitmap)) : nullptr;
    if (picture) {
      SendMessageW(ControlWindow(button), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
      // Kept in the button's slot; a different bitmap kept there before is deleted.
      KeepButtonBitmap(button, picture);
    }
    ++placed;
    // Callers set label texts only when the picture loaded.
    return picture != nullptr;
  };
  WCHAR text[260];
  for (DWORD i = 0; i < keys.count; ++i) {
    LPCWSTR key = keys.items[i];
    if (_wcsicmp(key, u"HLPWithLights") == 0) {
      place(SF_HLP_WITH_LIGHTS, IDC_LIGHTS, IDC_LIGHTS_TEXT, 265, ui, false);
    } else if (_wcsicmp(key, u"SuppInfo") == 0) {
      place(SF_SUPP_INFO, IDC_SUPPLIES, IDC_SUPPLIES_TEXT, 275, ui, true);
    } else if (_wcsicmp(key, u"EmbeddedServer") == 0) {
      if (m_bEwsAvailable) place(SF_EMBEDDED_SERVER, IDC_EWS, IDC_EWS_TEXT, 263, ui, false);
    } else if (_wcsicmp(key, u"SupportWebsite") == 0) {
      place(SF_SUPPORT_WEBSITE, IDC_SUPPORT_SITE, IDC_SUPPORT_SITE_TEXT, 269, ui, false);
      // Records the position of the support key among the keys.
      m_nSupportSiteIndex = i;
    } else if (_wcsicmp(key, u"ConfigurationPage") == 0) {
      place(SF_CONFIGURATION_PAGE, IDC_CONFIG_PAGE, IDC_CONFIG_PAGE_TEXT, 261, ui, false);
    } else if (_wcsicmp(key, u"LaunchToolBox") == 0 ||
               (_wcsicmp(key, u"LaunchTindleToolBox") == 0 && HasTindleToolbox())) {
      // The Toolbox and QXVD keys share m_pszToolboxTarget: the later key's text replaces the
      // earlier one.
      LocalFree(m_pszToolboxTarget);
      m_pszToolboxTarget = nullptr;
      if (displayText(i, key, &m_pszToolboxTarget) && m_helper.HasToolboxPath(PrinterHandle()) == 1) {
        if (place(SF_TOOLBOX, IDC_TOOLBOX, IDC_TOOLBOX_TEXT, 277, ui, false)) {
          SetItemText(262, ControlWindow(IDC_TOOLBOX_TEXT), u"Ser&vice this device");
        }
      }
    } else if (_wcsicmp(key, u"LaunchQXVD") == 0 && HasQXVD()) {
      LocalFree(m_pszToolboxTarget);
      m_pszToolboxTarget = nullptr;
      bool shown = displayText(i, key, &m_pszToolboxTarget);
      bool loaded = false;
      if (shown) {
        loaded = place(SF_QXVD, IDC_QXVD, IDC_QXVD_TEXT, 277, ui, false);
      } else {
        // Without display text the QXVD pair is neither shown nor flagged, yet its picture is kept
        // and it still counts in `placed`.
        HBITMAP picture = ui ? LoadBitmapW(ui, MAKEINTRESOURCEW(277)) : nullptr;
        KeepButtonBitmap(IDC_QXVD, picture);
        loaded = picture != nullptr;
        ++placed;
      }
      if (loaded) SetItemText(0, ControlWindow(IDC_QXVD_TEXT), u"&QX Venta Desk");
    } else if (_wcsicmp(key, u"QXColorUsageLogFile") == 0) {
      if (m_bEwsAvailable && place(SF_COLOR_USAGE_LOG, IDC_COLOR_LOG, IDC_COLOR_LOG_TEXT, IDB_COLOR_LOG, devtools, false)) {
        SetItemText(277, ControlWindow(IDC_COLOR_LOG_TEXT), u"Print c&olor usage job log");
      }
    } else if (_wcsicmp(key, u"Align") == 0 || _wcsicmp(key, u"AlignSemi") == 0 ||
               _wcsicmp(key, u"AutomaticAlign") == 0) {
      place(SF_ALIGN, IDC_CALIBRATE, IDC_CALIBRATE_TEXT, 262, ui, false);
      // At most 15 characters of the key are kept.
      lstrcpynW(m_szAlignKey, key, 16);
      int labelId = 172;
      WCHAR* display = nullptr;
      // The display text is read as a label id; _wtoi gives 0 for text that is not a number.
      if (displayText(i, key, &display)) labelId = _wtoi(display);
      LocalFree(display);
      SetItemText(labelId, ControlWindow(IDC_CALIBRATE_TEXT), u"&Calibrate the Device");
    } else {
      // Only the first row whose prefix matches takes the key.
      for (int page = 0; page < 5; ++page) {
        const WebPageRow& row = kWebPages[page];
        if (!HasPrefix(key, row.prefix)) continue;
        LocalFree(m_pszWebTargets[page]);
        m_pszWebTargets[page] = nullptr;
        displayText(i, key, &m_pszWebTargets[page]);
        // Troubleshooting without a web server uses label 240 instead of 272.
        int labelId = page == 4 && !m_bEwsAvailable ? 240 : row.text;
        int bitmapId = row.bitmap;
        // The page's previous help id is the default handed to the parser.
        int helpId = static_cast<int>(m_dwWebHelpIds[page]);
        ParseServiceEntry(key, &labelId, &bitmapId, &helpId);
        m_dwWebHelpIds[page] = static_cast<DWORD>(helpId);
        if (m_bEwsAvailable) {
          place(row.flag, row.button, row.label, bitmapId, ui, false);
        } else {
          // Without a web server the picture comes from the sheet's module and the pair stays
          // disabled, since kFlagPairs does not cover it.
          place(row.flag, row.button, row.label, bitmapId, devtools, false);
          EnableWindow(ControlWindow(row.button), FALSE);
          EnableWindow(ControlWindow(row.label), FALSE);
        }
        SetItemText(labelId, ControlWindow(row.label), row.english);
        break;
      }
    }
    // Tested for every key.
    if (_wcsicmp(key, u"CalibrateColor") == 0 && !m_bEwsAvailable) {
      place(SF_CALIBRATE_COLOR, IDC_CAL_COLOR, IDC_CAL_COLOR_TEXT, 264, ui, false);
    }
    // Cleaning needs the name list read; its entry's field supplies the text id of both cleaning
    // controls below.
    if (_wcsicmp(key, u"Clean") == 0 && namesRead) {
      place(SF_CLEAN, IDC_CLEAN, IDC_CLEAN_TEXT, 266, ui, false);
      WCHAR* display = nullptr;
      displayText(i, key, &display);
      m_nCleanTextId = static_cast<DWORD>(ServiceEntryField(display, 1, 0));
      LocalFree(display);
    }
  }

  // Labels are set after arranging, and only when at least one button was placed.
  if (placed >= 1) {
    ArrangeServiceButtons(placed);
    SetItemText(234, ControlWindow(IDC_LIGHTS_TEXT), u"Help &with Printer Lights");
    SetItemText(234, ControlWindow(IDC_LIGHTS), u"Help &with Printer Lights");
    SetItemText(233, ControlWindow(IDC_SUPPORT_SITE_TEXT), u"Launch Product &Support Website");
    SetItemText(233, ControlWindow(IDC_SUPPORT_SITE), u"Launch Product &Support Website");
    if (m_fShown[SF_EMBEDDED_SERVER]) {
      SetItemText(232, ControlWindow(IDC_EWS_TEXT), u"&Launch Embedded Web Server");
      SetItemText(232, ControlWindow(IDC_EWS), u"&Launch Embedded Web Server");
    }
    SetItemText(227, ControlWindow(IDC_CONFIG_PAGE_TEXT), u"&Print Configuration Page");
    SetItemText(261, ControlWindow(IDC_SUPPLIES_TEXT), u"Suppl&ies Information");
    ShowWindow(ControlWindow(IDC_SERVICES_GROUP), SW_SHOW);
    SetItemText(273, ControlWindow(IDC_SERVICES_GROUP), u"Device services");
    SetItemText(172, ControlWindow(IDC_CALIBRATE_TEXT), u"&Calibrate the Device");
    SetItemText(27, ControlWindow(IDC_CAL_COLOR_TEXT), u"Cali&brate Color");
    SetItemText(static_cast<int>(m_nCleanTextId), ControlWindow(IDC_CLEAN_TEXT), u"&Clean the print cartridges");
    SetItemText(static_cast<int>(m_nCleanTextId), ControlWindow(IDC_CLEAN), u"&Clean the print cartridges");
    SetItemText(27, ControlWindow(IDC_CAL_COLOR), u"Cali&brate Color");
    SetItemText(172, ControlWindow(IDC_CALIBRATE), u"&Calibrate the Device");
    SetItemText(261, ControlWindow(IDC_SUPPLIES), u"Suppl&ies Information");
    SetItemText(227, ControlWindow(IDC_CONFIG_PAGE), u"&Print Configuration Page");
  }
  (void)text;
  LANGID language = GetUserDefaultUILanguage();
  // The low 10 bits are the primary language: 0x0401 gives 0x01, Arabic, and 0x040D gives 0x0D,
  // Hebrew.
  m_bMirrored = (language & 0x3FF) == LANG_ARABIC || (language & 0x3FF) == LANG_HEBREW ? 1 : 0;

  // Enables or disables each listed pair by its flag, overriding what place did; the embedded web
  // server pages keep their state.
  for (const FlagPair& pair : kFlagPairs) {
    EnableWindow(ControlWindow(pair.button), m_fShown[pair.flag] ? TRUE : FALSE);
    EnableWindow(ControlWindow(pair.label), m_fShown[pair.flag] ? TRUE : FALSE);
  }
  // The Toolbox, QXVD and colour usage log buttons are not in this list; every button here shares
  // one saved original procedure.
  for (int id : kHandButtons) SubclassServiceButton(ControlWindow(id));
  return TRUE;
}
