#pragma once
// The fields of a hit: named values in order, a value may be absent (the name alone).

#include <optional>
#include <string>
#include <vector>

namespace quorin {

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const UrlQueryItem&, const UrlQueryItem&) = default;
};

using UrlQueryItems = std::vector<UrlQueryItem>;

}  // namespace quorin
