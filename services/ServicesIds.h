// Ids of devtools' resources: the Services page templates and controls, the page's bitmaps and the
// maintenance dialogs' results.
#pragma once

// Services page templates: 206, and its twin for right-to-left user interfaces.
#define IDD_SERVICES_PAGE 206
#define IDD_SERVICES_PAGE_MIRRORED 409

// Internet services.
#define IDC_INET_GROUP 211
#define IDC_INET_PICTURE 430
#define IDC_INET_LIST 428
#define IDC_INET_GO 427
#define IDC_INET_DESCRIPTION 426
// Device services.
#define IDC_SERVICES_GROUP 389
#define IDC_TOOLBOX 421
#define IDC_TOOLBOX_TEXT 422
#define IDC_LIGHTS 388
#define IDC_LIGHTS_TEXT 385
#define IDC_EWS 392
#define IDC_EWS_TEXT 212
#define IDC_CONFIG_PAGE 101
#define IDC_CONFIG_PAGE_TEXT 394
#define IDC_SUPPLIES 400
#define IDC_SUPPLIES_TEXT 401
#define IDC_SUPPORT_SITE 207
#define IDC_SUPPORT_SITE_TEXT 417
#define IDC_CALIBRATE 386
#define IDC_CALIBRATE_TEXT 384
#define IDC_CAL_COLOR 391
#define IDC_CAL_COLOR_TEXT 387
#define IDC_CLEAN 393
#define IDC_CLEAN_TEXT 390
#define IDC_COLOR_LOG 423
#define IDC_COLOR_LOG_TEXT 424
#define IDC_EWS_STATUS 208
#define IDC_EWS_STATUS_TEXT 395
#define IDC_EWS_MEDIA 209
#define IDC_EWS_MEDIA_TEXT 396
#define IDC_EWS_QUEUE 210
#define IDC_EWS_QUEUE_TEXT 397
#define IDC_EWS_DOCS 213
#define IDC_EWS_DOCS_TEXT 398
#define IDC_EWS_TROUBLE 214
#define IDC_EWS_TROUBLE_TEXT 399
#define IDC_QXVD 218
#define IDC_QXVD_TEXT 402
#define IDC_LOGO 111
#define IDC_HELP_BUTTON 102

// devtools' own bitmap: the colour usage job log's button.
#define IDB_COLOR_LOG 520
