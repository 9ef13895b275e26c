// Ids of the windows tests' dialogs and controls.
#pragma once
#define IDD_ALL 100
#define IDD_ALL_RTL 101
#define IDD_SMALL 102
// Control ids come in blocks of ten by kind: edit fields from 1000, check and radio buttons from
// 1010, lists and combo boxes from 1020, buttons from 1030, static items from 1040.
#define IDC_NAME 1000
#define IDC_NUMBER 1001
#define IDC_SECRET 1002
#define IDC_NOTES 1003
#define IDC_READONLY 1004
#define IDC_CHECK 1010
#define IDC_THREE 1011
#define IDC_RADIO1 1012
#define IDC_RADIO2 1013
#define IDC_RADIO3 1014
#define IDC_LIST 1020
#define IDC_DROPLIST 1021
#define IDC_DROPDOWN 1022
#define IDC_SIMPLE 1023
#define IDC_OWNERCOMBO 1024
#define IDC_OWNERBUTTON 1030
#define IDC_APPLY 1031
#define IDC_ICON 1040
#define IDC_LABEL 1041
