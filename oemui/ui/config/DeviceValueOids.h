// The object identifiers of the device values: the fixed prefix of the maker's private device
// subtree (enterprise arcs and the device branch), shared by the device query and whatever stands
// in for the device on the other side.
#pragma once

// 1.3.6.1.4.1, the maker's enterprise number and the seven arcs of its device subtree.
inline constexpr unsigned char kMakerOidPrefix[13] = {1, 3, 6, 1, 4, 1, 207, 4, 2, 8, 1, 3, 1};
inline constexpr char16_t kMakerOidPrefixText[] = u"1.3.6.1.4.1.207.4.2.8.1.3.1";
