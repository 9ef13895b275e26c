// CObjectInfo: one control described by an object section of the configure profile (text,
// place, command, colours, bitmaps, font, flags), with BASE_ON chains applied from the farthest
// base; and the check that an object's command can run its file.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "CString.h"
#include "CSkinHelper.h"
#include "CommandInfo.h"
#include "platform/Drawing.h"

class CWnd;

class CObjectInfo : public CSkinHelper {
 public:
  // Sections read for one object at most (the object's own and its BASE_ON chain).
  static constexpr size_t kMaxBaseDepth = 64;
  CObjectInfo();
  ~CObjectInfo() override;
  CObjectInfo(const CObjectInfo&) = delete;
  CObjectInfo& operator=(const CObjectInfo&) = delete;

  // The defaults of every field.
  void Init();
  // Reads the object section (its BASE_ON chain first, each section once); false for an empty name,
  // a section without lines, or a command whose file is missing.
  bool GetObjectInfo(const char* section);
  // Reads one key of the current section into its field (keys compared in upper case).
  void SetProperty(const char* key);
  // Reads a font section into m_LogFont. True.
  bool GetFont(const char* section);

  CString m_cstrSection;
  CString m_cstrName;
  POINT m_ptPos{0, 0};
  SIZE m_Size{0, 0};
  std::unique_ptr<COMMAND_INFO> m_pCommand;
  CString m_cstrTooltip;
  CString m_cstrScript;
  bool m_bColorGiven = false, m_bTransColorGiven = false, m_bBackColorGiven = false;
  COLORREF m_crHiColor = 0, m_crColor = 0, m_crDisColor = 0, m_crTransColor = RGB(198, 195, 198), m_crBackColor = 0;
  bool m_bUseBitmapIcon = false;
  CString m_cstrOnBitmap, m_cstrOffBitmap, m_cstrClickedBitmap;
  bool m_bFontGiven = false;
  LOGFONTW m_LogFont{};
  bool m_bEnable = true, m_bShow = true;
  CString m_cstrUnsupportedOS, m_cstrDataSection, m_cstrAviFile;
  bool m_bDefaultButton = false;
  CString m_cstrTextFile;
  bool m_bTextAlignCenter = false;
  // The control window made for this object (owned; null until created).
  std::unique_ptr<CWnd> m_pControl;

 private:
  bool ReadSection(const char* section, std::set<std::string>& chain);
};

// False when the command runs a file (the CT_ program, library and document kinds) that the
// install environment cannot find; true otherwise.
bool IsCommandTargetPresent(const COMMAND_INFO& command);
