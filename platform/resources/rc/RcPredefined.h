// The platform's own definitions that every resource script sees (styles, ids, languages ...).
#pragma once

#include <string_view>

namespace qxrc {

// #define lines with the platform's constants for resource scripts: window, dialog and control
// styles, standard control ids, menu flags, version-information constants, languages, resource
// types and common-control class names. Loaded before every script. The names that the public
// headers (platform/include) define are read from them when qxrc is built.
std::string_view PredefinedHeaderText();

// Whether `name` (as written in #include <...>) is one of the platform headers whose content the
// predefined text already provides (windows.h, winres.h, commctrl.h ...).
bool IsPlatformHeader(std::string_view name);

}  // namespace qxrc
