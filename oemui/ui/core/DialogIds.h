// Dialog template ids of drvpanel's own resources (left-to-right and right-to-left twins).
#pragma once

#define IDD_DLG_COLORPAGE 101
#define IDD_DLG_ABOUTPAGE 104
#define IDD_DLG_EFFECTSPAGE 106
#define IDD_DLG_FINISHINGPAGE 110
#define IDD_DLG_PAPER_MEDIA 117
#define IDD_DLG_ABOUTPAGE_RTL 149
#define IDD_DLG_PAPER_MEDIA_RTL 156
#define IDD_DLG_FINISHINGPAGE_RTL 169
#define IDD_DLG_EFFECTSPAGE_RTL 171
#define IDD_DLG_COLORPAGE_RTL 175
#define IDD_DLG_JOBSTORAGEPAGE 198
#define IDD_DLG_JOBSTORAGEPAGE_RTL 200
#define IDD_DLG_OUTPUT 381
#define IDD_DLG_OUTPUT_RTL 385
#define IDD_DLG_DOC_CENTRIC_UI 393
#define IDD_DLG_DOC_CENTRIC_UI_RTL 394
#define IDD_DLG_COLORPAGE_ZRN 395
#define IDD_DLG_COLORPAGE_ZRN_RTL 396
#define IDD_DLG_ACCOUNTINGPAGE 880
#define IDD_DLG_ACCOUNTINGPAGE_RTL 881
#define IDD_DLG_ADV_COLOR_SETTING 120
#define IDD_DLG_ADV_COLOR_SETTING_RTL 376
#define IDD_DLG_TREEVIEWSLIDER 418
#define IDD_DLG_TREEVIEWSLIDER_RTL 420

// The font installer and its controls.
#define IDD_DLG_FONTINSTALL 141
#define IDD_DLG_FONTINSTALL_RTL 167
#define IDC_BUTTON_ADD 449
#define IDC_BUTTON_BROWSE 455
#define IDC_EDIT1 457
#define IDC_BUTTON_REMOVE 459
#define IDC_LIST1 465
#define IDC_LIST2 466
#define IDC_STA_FONT_FILE_LOCATION 473
#define IDC_STA_ADD_FONT 474
#define IDC_STA_INSTALLED_FONTS 475

// Controls of the slider dialog.
#define IDC_SLIDER_TREEVIEWSLIDER 731
#define IDC_STA_LESS 732
#define IDC_STA_MORE 733
#define IDC_GB_TREEVIEWSLIDER 734

// The quick-set bar of the document tabs (the same numbers on every tab template) and its name
// dialog.
#define IDC_GB_PRE_SETS 483
#define IDC_CBO_PRESET 485
#define IDC_BTN_SAVE_PRESET 489
#define IDC_BTN_DELETE_PRESET 490
#define IDD_DLG_PRESET_NAME 154
#define IDD_DLG_PRESET_NAME_RTL 161
#define IDC_GB_PRESET_NAME 491
#define IDC_STA_PRESET_NAME 493
#define IDC_TXT_PRESET_NAME 494

// Title string ids of the pages (status text module).
#define IDS_TAB_JOB_STORAGE 173
#define IDS_TAB_COLOR 798
#define IDS_TAB_EFFECTS 812
#define IDS_TAB_FINISHING 813
#define IDS_TAB_PAPER_QUALITY 832
#define IDS_TAB_ABOUT 866
#define IDS_TAB_OUTPUT 4029
#define IDS_TAB_SHORTCUTS 4255
#define IDS_TAB_ACCOUNTING 5023
#define IDS_TAB_SERVICES 3322

// The Services page's template (devtools' resources).
#define IDD_DLG_SERVICES 206

// The Effects tab's Watermark Details dialog.
#define IDD_DLG_WATER_MARK 108
#define IDD_DLG_WATER_MARK_RTL 152
