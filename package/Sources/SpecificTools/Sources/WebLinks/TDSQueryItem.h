#pragma once
// One name–value pair of a link's query, which a validator may change or drop before it becomes
// part of the link. An item without a value shows as its bare name.

#include <optional>
#include <string>

namespace quorin {

struct TDSQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const TDSQueryItem&, const TDSQueryItem&) = default;
};

// Decides for each item whether it stays in a link, and may set its value first.
class TDSServiceValidator {
public:
    virtual ~TDSServiceValidator() = default;
    virtual bool validateQueryItem(TDSQueryItem& item) = 0;
};

}  // namespace quorin
