/*
 * Writes points, sizes and rectangles as braced text and reads them back. The base class handles
 * the AnyValue wrapping and calls two virtual hooks, which each concrete transformer fills with
 * the free functions for its type. Writing checks the held type and gives none for another one,
 * while reading passes through one lenient number scanner that ignores braces, commas and any
 * other text.
 */
#include "Tools/Sources/TZGeometryValueTransformer.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace quorin {

namespace {

// Up to 15 significant digits, without trailing zeros: 2.0 becomes "2", and 0.1 + 0.2 becomes
// "0.3".
std::string number(double value) { return fmt::format("{:.15g}", value); }

// The first N numbers in the text, in order; zero for those missing.
template <std::size_t N>
std::array<double, N> scanNumbers(const std::string& text) {
    std::array<double, N> numbers{};
    std::size_t found = 0;
    const char* cursor = text.c_str();
    while (*cursor && found < N) {
        // A sign or dot counts only when a digit or dot follows, so the dash in "a-b" is skipped
        // while "-.5" reaches strtod whole.
        const bool startsNumber = std::isdigit(static_cast<unsigned char>(*cursor)) ||
                                  ((*cursor == '-' || *cursor == '+' || *cursor == '.') &&
                                   (std::isdigit(static_cast<unsigned char>(cursor[1])) || cursor[1] == '.'));
        if (!startsNumber) {
            ++cursor;
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(cursor, &end);
        // Text such as "-." passes the test above but holds no number, so strtod leaves end at
        // cursor. Without this step the loop would never advance.
        if (end == cursor) {
            ++cursor;
            continue;
        }
        numbers[found++] = value;
        cursor = end;
    }
    return numbers;
}

}  // namespace

kv::AnyValue TZGeometryValueTransformer::transformedValue(const kv::AnyValue& value) const {
    if (value.isNone()) return {};
    auto text = stringFromValue(value);
    return text ? kv::AnyValue(*text) : kv::AnyValue();
}

kv::AnyValue TZGeometryValueTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    const auto* text = value.get<std::string>();
    if (!text) return {};
    return valueFromString(*text);
}

std::string stringFromPoint(const QPointF& p) { return "{" + number(p.x()) + ", " + number(p.y()) + "}"; }
std::string stringFromSize(const QSizeF& s) { return "{" + number(s.width()) + ", " + number(s.height()) + "}"; }
// Position comes first, then size: a 3 by 4 rectangle at (1, 2) gives "{{1, 2}, {3, 4}}".
std::string stringFromRect(const QRectF& r) {
    return "{" + stringFromPoint(r.topLeft()) + ", " + stringFromSize(r.size()) + "}";
}

QPointF pointFromString(const std::string& text) {
    auto n = scanNumbers<2>(text);
    return {n[0], n[1]};
}
QSizeF sizeFromString(const std::string& text) {
    auto n = scanNumbers<2>(text);
    return {n[0], n[1]};
}
QRectF rectFromString(const std::string& text) {
    // Nesting plays no part, only order does: "{{1, 2}, {3, 4}}" and "1 2 3 4" give the same
    // rectangle, and "{5, 6}" gives one at (5, 6) with zero size.
    auto n = scanNumbers<4>(text);
    return {n[0], n[1], n[2], n[3]};
}

std::optional<std::string> PointValueTransformer::stringFromValue(const kv::AnyValue& value) const {
    const auto* point = value.get<QPointF>();
    return point ? std::optional<std::string>(stringFromPoint(*point)) : std::nullopt;
}
kv::AnyValue PointValueTransformer::valueFromString(const std::string& text) const { return pointFromString(text); }

std::optional<std::string> SizeValueTransformer::stringFromValue(const kv::AnyValue& value) const {
    const auto* size = value.get<QSizeF>();
    return size ? std::optional<std::string>(stringFromSize(*size)) : std::nullopt;
}
kv::AnyValue SizeValueTransformer::valueFromString(const std::string& text) const { return sizeFromString(text); }

std::optional<std::string> RectValueTransformer::stringFromValue(const kv::AnyValue& value) const {
    const auto* rect = value.get<QRectF>();
    return rect ? std::optional<std::string>(stringFromRect(*rect)) : std::nullopt;
}
kv::AnyValue RectValueTransformer::valueFromString(const std::string& text) const { return rectFromString(text); }

}  // namespace quorin
