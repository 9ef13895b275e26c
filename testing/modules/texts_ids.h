// String ids of the test string modules qxtexts_de.dll and qxtexts_enfr.dll.
#pragma once

#define IDS_GREETING 1
#define IDS_CANCEL 2
#define IDS_SECOND_BLOCK 17      // block 2
#define IDS_ENGLISH_ONLY 40      // only in the English table
#define IDS_LONG 300             // 300 characters
