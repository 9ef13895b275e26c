// Resource ids of the wizard's test program.
#pragma once

#define IDD_FRAMEWORK_TEST 900
#define IDC_TEST_NAME 901
#define IDC_TEST_CHECK 902
#define IDD_SKIN_HOST 910
#define IDD_LIST_HOST 911
#define IDC_TEST_LIST 912
