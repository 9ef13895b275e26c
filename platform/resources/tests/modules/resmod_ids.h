// Resource ids of resmod.dll, the module of the resource-function tests.
#pragma once

#define IDD_SMALL 100
#define IDD_PLAIN 101
#define IDC_NAME 1001
#define IDC_LIST 1002
#define IDR_MENU 200
#define IDR_MENUEX 201
#define ID_FILE_OPEN 40001
#define ID_FILE_EXIT 40002
#define ID_HELP 40003
#define ID_VIEW_TOOLBAR 40004
#define IDB_SMALL 300
#define IDB_PALETTE 301
#define IDI_SMALL 400
#define IDC_POINTER 401
#define IDR_JOB 397
#define IDR_DATA 500
#define IDS_HELLO 16
