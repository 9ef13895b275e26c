// Texts of the Services page and its launchers that come from outside the library (printer data,
// driver data, the helper XML): the numbers of a service entry, the help-file tokens, the
// plain-host check of a web-server address, percent-encoding, the rewrites of an Internet
// service's address and the quoting of a name or text as one command-line argument.
#pragma once

#include <functional>
#include <string>

#include "platform/Platform.h"

// TRUE for a plain host: a name of letters, digits, '-' and '.' (an IPv4 address among them) or a
// bracketed IPv6 address, optionally followed by ':' and a port of 1 to 5 digits up to 65535;
// nothing else (no scheme, path, query, blank, quote or user part).
BOOL IsPlainHostAddress(LPCWSTR text);
// `text` as UTF-8 with every byte outside the unreserved set (letters, digits, "-._~") written as
// %XX, into `out` (capacity characters; an escape is never cut). Characters that cannot be
// converted make the output empty.
void PercentEncode(LPCWSTR text, WCHAR* out, int capacity);
// The two characters after the first `name` (such as "h_lang=") in `target` become the first two
// of `letters` (appended where the address ends sooner); `target` holds `capacity` characters.
// FALSE when `name` is not in the address.
BOOL ReplaceParameterLetters(WCHAR* target, int capacity, LPCWSTR name, LPCWSTR letters);
// The first `token` in `target` replaced by `replacement`, the result cut to capacity - 1
// characters. FALSE when the token is not in the address.
BOOL ReplaceToken(WCHAR* target, int capacity, LPCWSTR token, LPCWSTR replacement);

// `text` as one argument of a command line by the platform's rules: in quotes, each quote escaped
// with a backslash, and the backslashes before a quote (or before the closing quote) doubled, so
// that the started program's run-time gives back exactly `text` (null: an empty argument).
std::u16string QuotedArgument(LPCWSTR text);

// The numbers of a service entry such as "Inet_SID_264_BID_514_HID_266": fields 2, 4 and 6 of the
// text split at "_" (empty fields do not count) into `first`, `second`, `third`; an output whose
// field is missing is left alone, and a text of 256 characters or more gives nothing.
void ParseServiceEntryText(LPCWSTR text, int* first, int* second, int* third);
// The number in field `field` (from 0) of an "_"-separated text, else `fallback`.
int ServiceEntryField(LPCWSTR text, int field, int fallback);

// The target of a help button's comma-separated tokens (at most 259 characters of text): each token
// names a file of `base`; a token without ".chm" must exist (`exists`, else FALSE: the error);
// with `pages` a token with ".htm" becomes the target; a ".chm" token is followed by its ".cab"
// token and `extract`(cabinet, file, out path) makes the help file the target and ends the walk.
// TRUE with `target` (260 characters, empty when no token made one).
BOOL ResolveHelpTarget(LPCWSTR text, LPCWSTR base, bool pages, const std::function<bool(LPCWSTR)>& exists,
                       const std::function<bool(LPCWSTR, LPCWSTR, WCHAR*)>& extract, WCHAR* target);
