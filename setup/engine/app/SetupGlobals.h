// The engine's global text helpers: numbers, lists and command-line pieces.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

// The number a text holds: upper-cased, without "0X" the decimal value of its leading digits;
// with "0X" every "0X" is dropped and the last (at most eight) characters are hexadecimal digits,
// a character that is none counting as 0.
DWORD StringToNumber(const char* text);
// True when an entry of `list`, split at any of `separators` and trimmed of blanks and tabs,
// equals `item` without regard to case; false for an empty list, item or separator set.
bool IsInList(const char* list, const char* item, const char* separators);
// The index-th piece (from 0) of `text` split at any separator character, runs of separators
// counting as one, into `out` (cut to `size` - 1 characters); false when there is no such piece or
// an argument is empty.
bool TokenizeCommandLine(const char* text, const char* separators, int index, char* out, size_t size);
// The command line of a host program's arguments (argv[1] on), joined with blanks so that
// `CSetupApp::ParseCommandLine` reads each as it was given: an argument holding a blank, a tab,
// "/" or "-" (or an empty one) is quoted; an option ("/" or "-" and its letter first) keeps that
// head outside the quotes and has only its value quoted. Quotes inside an argument are dropped,
// since the command line has no way to carry them.
std::string JoinArguments(int argc, const char* const* argv);
// True when this 32-bit program runs on 64-bit Windows.
bool IsWow64();
// The drive type of the path's root (up to its first "\\"), or of the installer's own drive for
// null: 1 removable, 2 fixed, 3 CD-ROM, 4 RAM disk, 5 remote, 0 other or no "\\".
int GetMediaType(const char* path);
