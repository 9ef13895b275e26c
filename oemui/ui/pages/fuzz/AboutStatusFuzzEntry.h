// Fuzzing entry for the About tab's configuration status: any InstallDate, NotifyDate, DMCStatus,
// EACStatus (in the user's store, the default user's store or the printer data) and store name
// QXRestrictedUserGuid, read into the status list, and the stored dates formatted.
#pragma once

#include <cstddef>
#include <cstdint>

void AboutStatusFuzzOne(const uint8_t* data, size_t size);
