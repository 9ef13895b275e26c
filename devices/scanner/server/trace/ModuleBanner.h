// Plain trace lines of the minidriver and the banner that names its module and file version.
#pragma once

#include <string>

#include "CTraceLog.h"

// Writes `text` as one line at TRACE_LEVEL_TEXT, indented five blanks per open trace scope.
void TraceLine(CTraceLog* log, const char* text);
// Writes the module banner (FormatModuleBanner) as one line at `level`; nothing is built when
// the level does not pass the log's filter.
void TraceModuleBanner(CTraceLog* log, DWORD level);
// "Module: <full path>, Version: a.b.c.d" for the module that holds this code; the version is
// left out when the module has no version resource.
void FormatModuleBanner(CTraceLog* log, std::string* text);
