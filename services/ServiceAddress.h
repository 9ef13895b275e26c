// Texts of the service launchers that come from outside the library (printer data, driver data,
// the helper XML): the plain-host check of a web-server address, percent-encoding, and the
// rewrites of an Internet service's address.
#pragma once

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
