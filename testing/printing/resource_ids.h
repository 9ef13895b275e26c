// String ids of the driver's outside resource modules statres.dll and uitexts.dll (test fixtures).
#pragma once

// statres.dll: the status texts that drvpanel loads by id.
#define IDS_PRODUCT 1
#define IDS_COLOR_TAB 798
#define IDS_PAPER_QUALITY_TAB 832
#define IDS_NONE 874
#define IDS_WATERMARK_FONT 881
#define IDS_LONG_TEXT 900
#define IDS_INCHES 3333
#define IDS_MM 3334
#define IDS_NO_INK 3772
#define IDS_LOW_INK 3774
#define IDS_CUSTOM_SETTINGS 4265
#define IDS_PRINTED_ON 4977
// Names of the papers that stand in for a paper too large for the device.
#define IDS_PAPER_16K 10
#define IDS_PAPER_LETTER 3470
#define IDS_PAPER_11X17 3473
#define IDS_PAPER_A3 3475
#define IDS_PAPER_A4 3477
#define IDS_PAPER_TABLOID 5057
#define IDS_PAPER_16K_INCHES 5079
// Texts the inkjet's helper XML names (pop-ups, presets, tree headings).
#define IDS_HELPER_MESSAGE 100
#define IDS_HELPER_MESSAGE_MORE 101
#define IDS_HELPER_TITLE 102
#define IDS_HELPER_PRESET 110
#define IDS_HELPER_CUSTOM_FORMS 1018
#define IDS_HELPER_STANDARD_PAPERS 1101
#define IDS_HELPER_PHOTO_PAPERS 1102
#define IDS_HELPER_MEDIA 1103
#define IDS_HELPER_SPECIAL_MEDIA 1104

// uitexts.dll: display names of the feature file.
#define IDS_FEATURE_PAPER 10000
#define IDS_FEATURE_SOURCE 10001
#define IDS_FEATURE_MEDIA 10002
#define IDS_FEATURE_DUPLEX 10003
#define IDS_FEATURE_QUALITY 10004
#define IDS_OPTION_LETTER 10010
#define IDS_OPTION_A4 10011
#define IDS_OPTION_PLAIN 10012
#define IDS_OPTION_PHOTO 10013
#define IDS_OPTION_AUTO_SELECT 10020

// uitexts.dll: pictures.
#define IDB_SAMPLE 20000
#define IDB_SAMPLE_MASK 20001

// statres.dll: the texts of jobprompts' print-time dialogs (some left out on purpose, so that
// the dialogs' English fallbacks show).
#define IDS_JP_HELP 797
#define IDS_JP_USER_NAME 844
#define IDS_JP_JOB_NAME 845
#define IDS_JP_OK 849
#define IDS_JP_STORED_AT 3062
#define IDS_JP_DONT_SHOW 3063
#define IDS_JP_JOB_STORAGE 3064
#define IDS_JP_PRESS_GO 3066
#define IDS_JP_STEP1 3084
#define IDS_JP_STEP2 3085
#define IDS_JP_STEP3 3086
#define IDS_JP_INSERT_STACK 3140
#define IDS_JP_CONTINUE 3142
#define IDS_JP_BOTH_SIDES 3144
#define IDS_JP_ODD_PAGES 3314
#define IDS_JP_EVEN_PAGES 5022
// statres.dll: step texts and warning texts that tests name in their requests.
#define IDS_JP_REMOVE_STACK 3300
#define IDS_JP_WARNING_TITLE 3301
#define IDS_JP_WARNING_YES 3302
#define IDS_JP_WARNING_NO 3303
#define IDS_JP_WARNING_LATER 3304

// uitexts.dll: the manual-duplex step pictures.
#define IDB_STEP1 20010
#define IDB_STEP2 20011
#define IDB_STEP3 20012

// Banner paper names, the Change button and the roll texts of the feature model's rules.
#define IDS_BANNER_LETTER 1026
#define IDS_BANNER_A4 1027
#define IDS_BANNER_LEGAL 1028
#define IDS_BANNER_TABLOID 1029
#define IDS_BANNER_A3 3319
#define IDS_BANNER_11X17 3320
#define IDS_CHANGE 4637
#define IDS_ROLL_WIDTH_24 140
#define IDS_ROLL_WIDTH_36 141
#define IDS_ROLL_WIDTH_44 142
#define IDS_ROLL_TYPE_GLOSSY 150
#define IDS_ROLL_TYPE_MATTE 151
#define IDS_ROLL_UNKNOWN_WIDTH 4920
#define IDS_ROLL_UNKNOWN_TYPE 4921
#define IDS_ROLL1_GROUP 4922
#define IDS_ROLL2_GROUP 4923
#define IDS_ROLL_NAME 4924
#define IDS_ROLL_TYPE 4925
#define IDS_ROLL_WIDTH 4926
#define IDS_ROLL_CUSTOM_WIDTH 4983
#define IDS_ROLL_CUSTOM 5088
#define IDS_ROLL_UNKNOWN_CUSTOM 5089
#define IDS_ROLL_UNKNOWN_NAME 5091
