#pragma once
// What a text line of a file's facts represents, and how it is written: a text, a number or a
// date, turned into text by an optional ValueFormatter. A formatter may give no text at all (it
// cannot write the value), which is not the same as an empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/Sources/DateExtensions.h"

namespace quorin {

using SpecificationValue = std::variant<std::string, std::int64_t, double, Date>;

class ValueFormatter {
public:
    virtual ~ValueFormatter() = default;
    // The text of the value; none when the formatter cannot write it.
    virtual std::optional<std::string> text(const SpecificationValue& value) const = 0;
};

}  // namespace quorin
