// CJobStoragePage: the Job Storage tab: the retention mode, the PIN, the user and job names the
// device lists a stored job under, job notification and what to do with an existing job name.
#pragma once

#include "CTabData.h"

struct TabPageContext;

// The tab's data member: the names the tab falls back to and the device's PJL encoding.
class CJobStorageData : public CTabData {
 public:
  CJobStorageData();
  ~CJobStorageData() = default;
  CJobStorageData(const CJobStorageData&) = delete;
  CJobStorageData& operator=(const CJobStorageData&) = delete;

  // Names, control states and the mode arrangement, once at WM_INITDIALOG.
  void InitControls(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog);
  // Sets the controls from the feature model's working copy.
  void RefreshFromModel(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog);
  // Reads the controls back into the working copy (the PIN is kept up to date by its edit).
  void WriteBackSettings(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog);
  // Removes the mode radios the printer's disk state does not allow and packs the rest into the
  // places of the first ones; a removal resets a stored Quick Copy or Stored Job mode of `pdm` to Off.
  void ArrangeRetentionModes(HWND dialog, BYTE* pdm);
  // Control 338 shows string `stringId`, or nothing when it is missing.
  void ShowModeDescription(HWND dialog, DWORD stringId);
  static void EnablePinControls(HWND dialog, BOOL enable);
  static void EnableUserNameControls(HWND dialog, BOOL enable);
  static void EnableJobNameControls(HWND dialog, BOOL enable);
  static void EnableNotificationControls(HWND dialog, BOOL enable);
  static void EnableJobNameExistsControls(HWND dialog, BOOL enable);
  // The 33 {control, help id} pairs (`table` holds 68 values), ended by {0, 0}.
  static void BuildHelpIds(DWORD* table);
  // The texts of the mode radios, group boxes, name choices and hints.
  void SetRetentionTexts(HWND dialog);
  // TRUE for a non-empty text of printable ASCII without the double quote.
  static BOOL IsPrintableAscii(LPCWSTR text);
  // Copies `fallback` (at most 256 characters) over an empty or unprintable `text` (256); 1 when it did.
  static int ReplaceIfNotPrintable(WCHAR* text, LPCWSTR fallback);

  // How a mode's state is applied: at initialisation, by the refresh, or by a click on its radio.
  enum class ModePath { Init, Refresh, Click };
  // Checks the mode's radio, shows its description and enables the groups the mode uses.
  void ApplyModeState(TabPageContext* context, HWND dialog, DWORD mode, ModePath path);
  // The mode the radios show: the checked one, else the first radio that remains; -1 when none does.
  static int ShownMode(HWND dialog, bool* anyChecked);
  // The encoding is UTF-8 (exactly "UTF8", or in any case when `anyCase`).
  bool IsUtf8(bool anyCase) const;
  // The PJL filter with the device's encoding; TRUE when a character was replaced.
  BOOL Filter(WCHAR* text) const { return FilterPjlString(text, m_pjlEncoding); }
  // The filter's message box, owned by the page.
  void ShowFilterMessage(HWND dialog);

  WCHAR m_autoJobName[256] = {};
  WCHAR m_windowsUserName[256] = {};
  WCHAR m_pjlEncoding[256] = {};
  HWND m_dialog = nullptr;
};

class CJobStoragePage : public CTabData {
 public:
  CJobStoragePage();
  ~CJobStoragePage();
  CJobStoragePage(const CJobStoragePage&) = delete;
  CJobStoragePage& operator=(const CJobStoragePage&) = delete;

  // The first text pass: the page, groups, radios, hints and the existing-name label.
  void SetControlTexts(HWND dialog, BOOL utf8, const BYTE* section);
  // Compares the controls with the sheet's private devmode and marks the sheet; 1, or 0 with
  // ERROR_INVALID_DATA without sheet parameters or private devmode.
  int CheckChanged(HWND page, TabPageContext* context);

  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);
  void OnUserNameLeft(HWND dialog, TabPageContext* context);
  void OnJobNameLeft(HWND dialog, TabPageContext* context);
  void OnNameChanged(HWND dialog, TabPageContext* context, bool user);

  HWND m_barDelete = nullptr;
  HWND m_barSave = nullptr;
  HWND m_barCombo = nullptr;
  HWND m_barGroup = nullptr;
  WCHAR m_title[50] = {};
  DWORD m_position = 0;
  CJobStorageData m_data;
  HWND m_dialog = nullptr;
  HMODULE m_uiModule = nullptr;  // the plug-in's UI text module (logo bitmaps)
  DWORD m_outputTabNeeded = 0;
};

// The dialog procedure the sheet assembly gives the Job Storage page.
INT_PTR CALLBACK JobStoragePageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
