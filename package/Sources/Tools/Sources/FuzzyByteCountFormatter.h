#pragma once
// Turns a byte count into a vague text ("few kB", "dozens of MiB", "hundreds of B") so a size can be
// shown or logged without revealing its exact value. Words are separated by no-break spaces
// (U+00A0). Counts below one give "Empty".
//
// The unit step and the scaled value are computed with integer arithmetic, so every signed 64-bit
// count has a text (the largest is "few EB" / "few EiB").

#include <cstdint>
#include <optional>
#include <string>

#include <QVariant>

#include "Tools/Sources/ByteCountStyle.h"

namespace quorin {

class FuzzyByteCountFormatter {
public:
    static std::string stringFromByteCount(std::int64_t count, ByteCountStyle style);

    explicit FuzzyByteCountFormatter(ByteCountStyle style = kDefaultByteCountStyle) : countStyle_(style) {}

    ByteCountStyle countStyle() const { return countStyle_; }
    void setCountStyle(ByteCountStyle style) { countStyle_ = style; }
    bool isBinary() const { return quorin::isBinary(countStyle_); }
    void setIsBinary(bool binary) { countStyle_ = withBinary(countStyle_, binary); }

    std::string stringFromByteCount(std::int64_t count) const { return stringFromByteCount(count, countStyle_); }

    // A number's signed 64-bit value formatted with the formatter's style; no text for anything else.
    std::optional<std::string> stringForObjectValue(const QVariant& value) const;

private:
    ByteCountStyle countStyle_;
};

}  // namespace quorin
