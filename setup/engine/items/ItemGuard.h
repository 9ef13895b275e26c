// Shared by the item classes' sources: the fault guard of their operations and the switch editing
// of parameter texts.
#pragma once

#include <string>

#include "CLog.h"
#include "CString.h"

// Runs a step; a fault inside is logged with its fixed text and gives `failure`.
template <class T, class F>
T Caught(const std::string& what, T failure, F&& body) {
  try {
    return body();
  } catch (...) {
    GetLog().WriteLog("%s", what.c_str());
    return failure;
  }
}

// The parameter text without the switch `sw` ("/I", "/O", "/P" ...) and its value: the text up to
// the switch, then from the blank before the next "/" on. A switch is its letters followed by
// anything but a further letter, so "/I" is not found in "/INF".
CString WithoutSwitch(const CString& params, const char* sw);
