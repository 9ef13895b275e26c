// Template and control ids of jobprompts' dialogs (shared by the resource script and the code).
#pragma once

// Templates come in left-to-right and right-to-left pairs: 101/104 manual duplex, 102/103 job
// storage, 261/263 warning.
#define IDD_MANUAL_DUPLEX 101
#define IDD_JOB_STORAGE 102
#define IDD_JOB_STORAGE_RTL 103
#define IDD_MANUAL_DUPLEX_RTL 104
#define IDD_WARNING 261
#define IDD_WARNING_RTL 263

// Job storage.
#define IDC_JS_STORED_AT 1024
// Job storage controls use 1014–1020 and 1024–1026, so their ids are not contiguous.
#define IDC_JS_INFO1 1014
#define IDC_JS_INFO2 1015
#define IDC_JS_INFO3 1016
#define IDC_JS_DONT_SHOW 1017
#define IDC_JS_USER_LABEL 1018
#define IDC_JS_JOB_LABEL 1019
#define IDC_JS_HELP 1020
#define IDC_JS_USER 1025
#define IDC_JS_JOB 1026

// Manual duplex.
#define IDC_MD_HEADING 1001
// Each manual duplex step has a group, a number, a text and a panel control; the step ids are not
// in step order.
#define IDC_MD_STEP1_GROUP 1009
#define IDC_MD_STEP2_GROUP 1000
#define IDC_MD_STEP3_GROUP 1007
#define IDC_MD_STEP1_NUMBER 1021
#define IDC_MD_STEP2_NUMBER 1022
#define IDC_MD_STEP3_NUMBER 1023
#define IDC_MD_STEP1_TEXT 1002
#define IDC_MD_STEP2_TEXT 1003
#define IDC_MD_STEP3_TEXT 1004
#define IDC_MD_STEP1_PANEL 1005
#define IDC_MD_STEP2_PANEL 1006
#define IDC_MD_STEP3_PANEL 1008
#define IDC_MD_HELP 1027

// Warning.
#define IDC_WD_THIRD 285
// The warning controls are the check box, the icon and the message text, with IDC_WD_THIRD above
// them.
#define IDC_WD_CHECK 475
#define IDC_WD_ICON 476
#define IDC_WD_TEXT 1033
