// CTreeViewSlider: the modal dialog with a trackbar over the options of an ordered feature (dry
// time, ink volume, overspray), opened by the Change button of its item in the document tree.
#pragma once

#include "CTabData.h"
#include "DialogIds.h"
#include "platform/PrintOemUI.h"

class CFeatureModel;

class CTreeViewSlider;

// The dialog's start record, built by the document tree callback.
struct SliderDialogParams {
  CTreeViewSlider* slider;
  CFeatureModel* model;
  LPCWSTR keyword;  // the feature the trackbar selects
  PCPSUICBPARAM callback;
  const SheetSettings* settings;
};

class CTreeViewSlider : public CTabData {
 public:
  CTreeViewSlider();
  ~CTreeViewSlider();
  CTreeViewSlider(const CTreeViewSlider&) = delete;
  CTreeViewSlider& operator=(const CTreeViewSlider&) = delete;

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  void GetControls(HWND dialog);
  void SetTexts(const SliderDialogParams* start);
  void InitValues(const SliderDialogParams* start);
  // The (control, help topic) pairs of the dialog, ended by (0, 0); room for six pairs.
  void GetHelpIds(const SliderDialogParams* start, DWORD* pairs);
  // 1 when the position differs from the feature's remembered index; tells the sheet either way.
  int IsChanged(const SliderDialogParams* start, PCPSUICBPARAM callback);
  void Apply(const SliderDialogParams* start);
  // The index of `keyword` in the array (exact comparison), 0 when it is not there.
  static int FindKeywordIndex(WCHAR** keywords, DWORD count, LPCWSTR keyword);

  HWND m_dialog = nullptr;
  HWND m_placeholder = nullptr;
  HWND m_groupBox = nullptr;
  HWND m_lessLabel = nullptr;
  HWND m_moreLabel = nullptr;
  HWND m_okButton = nullptr;
  HWND m_cancelButton = nullptr;
  TrackbarRecord m_trackbar = {};
  WCHAR** m_keywords = nullptr;
  DWORD m_keywordCount = 0;

 private:
  // The model's remembered option index of the feature, or null for another feature.
  static int* RememberedIndex(CFeatureModel* model, LPCWSTR keyword);
};
