// CAboutPage: the About tab of the printer properties: the driver's name and version, its files
// with their versions or dates, and how the printer's settings were last configured.
#pragma once

#include "CTabData.h"

struct TabPageContext;

class CAboutPage : public CTabData {
 public:
  CAboutPage();
  ~CAboutPage() = default;
  CAboutPage(const CAboutPage&) = delete;
  CAboutPage& operator=(const CAboutPage&) = delete;

  void GetControlHandles(HWND dialog);
  void SetControlTexts();
  // Control 168: "<driver>  (<version of the status text module>)".
  void ShowDriverTitle(HWND dialog, DRIVER_INFO_3W info);
  // List 166: the data, driver, configuration and help files, the dependent files and the print
  // processor (when its file opens in the print-processor folder); the first line selected.
  void FillDriverFileList(HWND dialog, DRIVER_INFO_3W info, TabPageContext* context);
  void AddDriverFileLine(HWND dialog, LPCWSTR path, LPCWSTR name);
  // The file's version ("a.b.c.d", kind 1) or, without a version resource, its last-write date in
  // UTC ("month.day.year", kind 0) into `text` (256). TRUE when a text was made.
  static BOOL GetFileVersionText(LPCWSTR path, WCHAR* text, int* kind);
  // Copies a path (at most 256 characters) and its file name; the name upper-cased.
  static void SplitFilePath(LPCWSTR path, WCHAR* outPath, WCHAR* outName);
  static void GetUpperFileName(LPCWSTR path, WCHAR* name);
  // List 170 from the printer's InstallDate, EACStatus, DMCStatus, PrnPropChng and NotifyDate.
  void FillConfigurationStatus();
  void AddStatusLine(DWORD stringId, LPCWSTR date);
  // The user's short date of a stored "MM/DD/YYYY:hh:mm:ss" UTC text (`out` holds 256); the
  // stored text itself when it cannot be formatted.
  static void FormatStoredDate(LPCWSTR stored, WCHAR* out);
  // The 7 {control, help id} pairs (`table` holds 16 values), ended by {0, 0}.
  static void BuildHelpIds(DWORD* table);

  WCHAR m_title[50] = {};
  HWND m_dialog = nullptr;
  HWND m_notice1 = nullptr;
  HWND m_notice2 = nullptr;
  HWND m_fileList = nullptr;
  HWND m_statusList = nullptr;
  HWND m_fileLabel = nullptr;
  HWND m_statusLabel = nullptr;
  HMODULE m_bitmapModule = nullptr;
};

// The dialog procedure the sheet assembly gives the About page.
INT_PTR CALLBACK AboutPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
