// String ids of the driver's outside resource modules statres.dll and uitexts.dll (test fixtures).
#pragma once

// statres.dll: the status texts that drvpanel loads by id.
#define IDS_PRODUCT 1
#define IDS_COLOR_TAB 798
#define IDS_PAPER_QUALITY_TAB 832
#define IDS_FINISHING_TAB 813
#define IDS_SHORTCUTS_TAB 4255
#define IDS_NONE 874
#define IDS_WATERMARK_DRAFT 878
#define IDS_WATERMARK_CONFIDENTIAL 879
#define IDS_WATERMARK_SAMPLE 880
#define IDS_WATERMARK_FONT 881
#define IDS_WATERMARK_UNTITLED 885
#define IDS_WATERMARK_UNTITLED_N 886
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
#define IDS_JP_TURN_STACK 3305
#define IDS_JP_WARNING_TITLE 3301
#define IDS_JP_WARNING_YES 3302
#define IDS_JP_WARNING_NO 3303
#define IDS_JP_WARNING_LATER 3304

// uitexts.dll: the manual-duplex step pictures.
#define IDB_STEP1 20010
#define IDB_STEP2 20011
#define IDB_STEP3 20012

// statres.dll: the texts of the print preview (some left out on purpose, so that the preview's
// built-in texts show). The rulers' inch label is IDS_INCHES, cut to four characters.
#define IDS_PV_TITLE 4339
#define IDS_PV_FILE 4340
#define IDS_PV_PRINT_TO 4341
#define IDS_PV_CANCEL_PRINTING 4342
#define IDS_PV_SAVE_AS 4344
#define IDS_PV_EXIT 4345
#define IDS_PV_VIEW 4346
#define IDS_PV_ZOOM 4347
#define IDS_PV_ZOOM_1000 4348
#define IDS_PV_ZOOM_500 4349
#define IDS_PV_ZOOM_250 4350
#define IDS_PV_ZOOM_125 4351
#define IDS_PV_ZOOM_100 4352
#define IDS_PV_ZOOM_50 4353
#define IDS_PV_ZOOM_25 4354
#define IDS_PV_ZOOM_10 4355
#define IDS_PV_PAGE_WIDTH 4356
#define IDS_PV_WHOLE_PAGE 4357
#define IDS_PV_TWO_PAGES 4358
#define IDS_PV_CANCEL_BUTTON 4361
#define IDS_PV_TIP_SAVE 4362
#define IDS_PV_TIP_FIRST 4363
#define IDS_PV_TIP_PREVIOUS 4364
#define IDS_PV_TIP_NEXT 4365
#define IDS_PV_TIP_LAST 4366
#define IDS_PV_BOX_1000 4367
#define IDS_PV_BOX_500 4368
#define IDS_PV_BOX_250 4369
#define IDS_PV_BOX_125 4370
#define IDS_PV_BOX_100 4371
#define IDS_PV_BOX_50 4372
#define IDS_PV_BOX_25 4373
#define IDS_PV_BOX_10 4374
#define IDS_PV_BOX_PAGE_WIDTH 4375
#define IDS_PV_BOX_WHOLE_PAGE 4376
#define IDS_PV_BOX_TWO_PAGES 4377
#define IDS_PV_PRINT_BUTTON 4616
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
#define IDS_ROLL_UNREPORTED_WIDTH 5090
#define IDS_ROLL_UNKNOWN_NAME 5091
// The font installer's messages (they have no built-in text).
#define IDS_FONT_FOLDER_MISSING 1114
#define IDS_FONT_FOLDER_EMPTY 1115
#define IDS_FONT_FILE_NOT_WRITTEN 3149
// The device query's tray names (by the number a device's input name ends with) and the roll width
// of the lists' tests.
#define IDS_MANUAL_FEED_NAME 29
#define IDS_TRAY_NAME_0 241
#define IDS_TRAY_NAME_1 725
#define IDS_TRAY_NAME_2 726
#define IDS_TRAY_NAME_3 727
#define IDS_TRAY_NAME_4 728
#define IDS_TRAY_NAME_5 3490
#define IDS_TRAY_NAME_6 3491
#define IDS_TRAY_NAME_7 3492
#define IDS_TRAY_NAME_8 3493
#define IDS_TRAY_NAME_9 3494
#define IDS_TRAY_NAME_10 3495
#define IDS_ROLL_WIDTH_33 143

// statres.dll: the Paper/Quality tab's texts (3999 "Add a Blank or Preprinted Cover", 4031
// "Borderless Auto Fit" and 4252 "Custom..." are left out on purpose, so that the tab's English
// texts show).
#define IDS_PQ_PAPER_OPTIONS 827
#define IDS_PQ_DIFFERENT_PAPER 3998
#define IDS_PQ_DIFFERENT_PAPER_ONLY 828
#define IDS_PQ_SOURCE_IS 830
#define IDS_PQ_TYPE_IS 831
#define IDS_PQ_PORTRAIT 3072
#define IDS_PQ_LANDSCAPE 3073
#define IDS_PQ_PRINT_QUALITY 521
#define IDS_PQ_ECONOMODE 3052
#define IDS_PQ_GLOSS 825
#define IDS_PQ_SIZE_IS 3429
#define IDS_PQ_BORDERLESS 4093
#define IDS_PQ_IMAGIVO 4831
#define IDS_PQ_DIGITAL_PHOTO 4858
#define IDS_PQ_MARGINS 4968
#define IDS_PQ_EXTENDED_MARGINS 4962
#define IDS_PQ_PRINTING_HELP 4219
#define IDS_PQ_OPTIMIZE_FOR 91
#define IDS_PQ_DRAWINGS_TEXT 4477
#define IDS_PQ_IMAGES 4620
#define IDS_PQ_MAX_DETAIL 4478
#define IDS_PQ_SAVE_ROLL 4473
#define IDS_PQ_DISABLE_CUTTER 4474
#define IDS_PQ_AUTOROTATE 4957
#define IDS_PQ_FIRST_PAGE 766
#define IDS_PQ_OTHER_PAGES 780
#define IDS_PQ_LAST_PAGE 4003
#define IDS_PQ_BACK_COVER 834
#define IDS_PQ_FRONT_COVER 4001
#define IDS_PQ_BACK_COVER_FEEDER 4002
#define IDS_PQ_FRONT_COVER_FEEDER 4000
#define IDS_PQ_SIZE_POPUP 5059
#define IDS_PQ_METRIC 5048
#define IDS_PQ_ENGLISH 5049
#define IDS_PQ_DISPLAY_ONLY 5078
#define IDS_PQ_TYPE_POPUP 3152
#define IDS_PQ_MORE 3119
#define IDS_PQ_RENDER_DPI 3991
#define IDS_PQ_INPUT_DPI 3992
#define IDS_PQ_OUTPUT 3993
#define IDS_PQ_COLON 3994
#define IDS_PQ_CURRENTLY_LOADED 4982
#define IDS_PQ_ROLL1 4912
#define IDS_PQ_ROLL2 4913
#define IDS_PQ_COMMA 4984
#define IDS_PQ_UNLOADED 5092
#define IDS_PQ_LOADED_MARK 4951
#define IDS_PQ_SIZE_TIP 5027
#define IDS_PQ_TYPE_TIP 5028
// uitexts.dll: the maker logo of the Paper/Quality tab and its mask.
#define IDB_LOGO 103
#define IDB_LOGO_MASK 104
// The Print Task Quick Sets: the bar, the name dialog and their messages.
#define IDS_QS_BAR_GROUP 3005
#define IDS_QS_SAVE 3006
#define IDS_QS_CAPTION 3008
#define IDS_QS_DELETE_ASK 3011
#define IDS_QS_NAME_PROMPT 3012
#define IDS_QS_NAME_GROUP 3013
#define IDS_QS_FIXED_EXISTS 3014
#define IDS_QS_REPLACE_ASK 3015
#define IDS_QS_DEFAULT_NAME 3041
#define IDS_QS_PLACEHOLDER 3043
#define IDS_QS_DELETE 854
#define IDS_QS_CANCEL 850
#define IDS_QS_RESERVED_NAME 875
#define IDS_QS_POOL_FULL 3884
#define IDS_QS_PHOTO_TRAY 1035
// statres.dll: the Effects tab and its Watermark Details dialog (807 "&Scale to Fit" and 859
// "&Angle" are left out on purpose, so that their English texts show), also in Arabic.
#define IDS_FX_TITLE 812
#define IDS_FX_RESIZING 3038
#define IDS_FX_ACTUAL_SIZE 3321
#define IDS_FX_PRINT_ON 806
#define IDS_FX_SCALING 808
#define IDS_FX_CENTER 4747
#define IDS_FX_MARGINS 4717
#define IDS_FX_EMULATE 896
#define IDS_FX_SYMMETRIC 897
#define IDS_FX_MINIMIZE 4038
#define IDS_FX_WATERMARKS 809
#define IDS_FX_FIRST_PAGE 810
#define IDS_FX_EDIT 811
#define IDS_WM_CAPTION 851
#define IDS_WM_CURRENT 852
#define IDS_WM_NEW 853
#define IDS_WM_MESSAGE 855
#define IDS_WM_ANGLE_GROUP 856
#define IDS_WM_DIAGONAL 857
#define IDS_WM_HORIZONTAL 858
#define IDS_WM_FONT_GROUP 860
#define IDS_WM_FONT_NAME 861
#define IDS_WM_COLOR 862
#define IDS_WM_SHADING 863
#define IDS_WM_SIZE 864
#define IDS_WM_STYLE 865
#define IDS_WM_WARNING 876
#define IDS_WM_DELETE_ASK 877
#define IDS_WM_LIMIT 3827
#define IDS_WM_MINIMIZE_ASK 4039
#define IDS_WM_SHADE_0 730
#define IDS_WM_SHADE_1 731
#define IDS_WM_SHADE_2 732
#define IDS_WM_SHADE_3 733
#define IDS_WM_SHADE_4 734
#define IDS_WM_SHADE_5 735
#define IDS_WM_SHADE_6 736
#define IDS_WM_SHADE_7 737
#define IDS_WM_SHADE_8 738
#define IDS_WM_STYLE_0 739
#define IDS_WM_STYLE_1 740
#define IDS_WM_STYLE_2 741
#define IDS_WM_STYLE_3 742
#define IDS_WM_COLOR_0 754
#define IDS_WM_COLOR_1 755
#define IDS_WM_COLOR_2 756
#define IDS_WM_COLOR_3 757
#define IDS_WM_COLOR_4 758
#define IDS_WM_COLOR_5 759
#define IDS_WM_COLOR_6 760
// uitexts.dll: the colour swatches of Watermark Details (41 x 11).
#define IDB_SWATCH_YELLOW 107
#define IDB_SWATCH_RED 108
#define IDB_SWATCH_MAGENTA 109
#define IDB_SWATCH_GREEN 110
#define IDB_SWATCH_GRAY 112
#define IDB_SWATCH_CYAN 114
#define IDB_SWATCH_BLUE 116
