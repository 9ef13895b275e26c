// Control ids of the device-services peer's page (its resource script and its code).
#pragma once

#define kPeerPrinterText 1001
#define kPeerModuleText 1002
#define kPeerTextModuleText 1003
#define kPeerRecordText 1004
