#pragma once
// Query text that cannot be misread: every byte outside the unreserved set (letters, digits, "-",
// ".", "_", "~") is percent-encoded, so '+', '&', '=' and ';' inside a name or value never split
// or add a parameter on the server's side.

#include <string>
#include <string_view>

#include "AnalyticsTracking/Sources/Notes/UrlQueryItem.h"

namespace quorin {

std::string percentEncodedStrictly(std::string_view text);

// "name=value&name&…" (an item without a value is its name alone).
std::string encodedQuery(const UrlQueryItems& items);

}  // namespace quorin
