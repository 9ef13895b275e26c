// Process-wide folder names of the profile file path, set by the front end from the device's
// registry settings ("Corvane" and "Lumivex" until it does).
#pragma once

#include <string>

void SetProfileVendorFolder(const std::string& name);
void SetProfileCommonDataFolder(const std::string& name);
std::string ProfileVendorFolder();
std::string ProfileCommonDataFolder();
