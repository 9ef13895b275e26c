// Resource and command ids of pagepeek (its own menu, bitmap, icon and strings).
#pragma once

// These ids are looked up in pagepeek's own module; the menu is loaded with LoadMenuW when a
// preview starts.
#define IDM_PREVIEW_MENU 20
#define IDB_PREVIEW_BUTTONS 21
#define IDI_PREVIEW 22

// IDS_PREVIEW_CAPTION, IDS_SAVE_TITLE and IDS_IMAGE_FILES are read with LoadStringW from
// pagepeek's module, over built-in English defaults.
#define IDS_PREVIEW_CAPTION 11
#define IDS_PAGE_OF_PAGES 14
#define IDS_SAVE_TITLE 16
#define IDS_IMAGE_FILES 17

#define IDC_ZOOM_1000 23
#define IDC_ZOOM_500 24
#define IDC_ZOOM_250 25
#define IDC_ZOOM_125 26
#define IDC_ZOOM_100 27
#define IDC_ZOOM_50 28
#define IDC_ZOOM_25 29
#define IDC_ZOOM_10 30
#define IDC_ZOOM_PAGE_WIDTH 31
#define IDC_ZOOM_WHOLE_PAGE 32
#define IDC_ZOOM_TWO_PAGES 33
#define IDC_CANCEL_PRINTING 35
#define IDC_SAVE_AS 36
#define IDC_SAVE_AS_2 37
#define IDC_PRINT_TO 38
#define IDC_PREVIOUS_PAGE 39
#define IDC_NEXT_PAGE 40
#define IDC_LAST_PAGE 41
#define IDC_FIRST_PAGE 42
#define IDC_EXIT 44

#define IDC_TOOLBAR 101
#define IDC_STATUSBAR 102
#define IDC_ZOOM_BOX 200
