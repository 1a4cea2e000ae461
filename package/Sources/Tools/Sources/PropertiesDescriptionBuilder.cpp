/*
 * Collects named values as text and lays them out as an aligned block. The add methods only append
 * items, each with the prefixes in force at that moment; buildDescription does the layout
 * afterwards, because the column width depends on the longest label of all.
 */
#include "Tools/Sources/PropertiesDescriptionBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorin {

namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx, so "é", two bytes in UTF-8, counts once.
        if ((c & 0xc0) != 0x80) ++count;
    }
    return count;
}

// A short file-size text: bytes up to the first unit, then KB without, MB with one and larger units
// with two fraction digits (trailing zeros dropped).
std::string byteCountText(std::int64_t byteCount, double unit) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (byteCount == 0) return "Zero KB";
    // Converting to double before taking the magnitude avoids overflow for the smallest 64-bit
    // integer; negative counts then scale like positive ones and keep their sign.
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    if (magnitude < unit) return std::to_string(byteCount) + (magnitude == 1 ? " byte" : " bytes");
    double scaled = static_cast<double>(byteCount) / unit;
    int index = 0;
    // With unit 1024, 1572864 bytes start as 1536 KB, are divided once more and give "1.5 MB". The
    // index limit keeps the lookup inside kUnits.
    while (std::fabs(scaled) >= unit && index < 5) {
        scaled /= unit;
        ++index;
    }
    const int fractionDigits = index == 0 ? 0 : (index == 1 ? 1 : 2);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", fractionDigits, scaled);
    std::string number = text;
    // Only fractions are trimmed, "2.00" to "2"; without the check for a point, "100" KB would
    // lose its zeros.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + kUnits[index];
}

}  // namespace

void PropertiesDescriptionBuilder::addItem(std::string_view name, std::string valueDescription) {
    // The prefixes are copied, so a later pushPrefix or popPrefix leaves this item's label
    // unchanged.
    items_.push_back(Item{std::string(name), std::move(valueDescription), false, prefixes_});
}

void PropertiesDescriptionBuilder::addPropertyNamed(std::string_view name, const std::optional<std::string>& valueDescription) {
    addItem(name, valueDescription.value_or("no value"));
}

void PropertiesDescriptionBuilder::addPropertyNamedBase2Size(std::string_view name, std::int64_t byteCount) {
    addItem(name, byteCountText(byteCount, 1024.0));
}

void PropertiesDescriptionBuilder::addPropertyNamedBase10Size(std::string_view name, std::int64_t byteCount) {
    addItem(name, byteCountText(byteCount, 1000.0));
}

void PropertiesDescriptionBuilder::addPropertyNamedBool(std::string_view name, bool value) {
    addItem(name, value ? "YES" : "NO");
}

void PropertiesDescriptionBuilder::addSeparator() {
    items_.push_back(Item{"separator", "separator", true, prefixes_});
}

void PropertiesDescriptionBuilder::pushPrefix(std::string_view prefix) {
    prefixes_.emplace_back(prefix);
}

void PropertiesDescriptionBuilder::popPrefix() {
    if (prefixes_.empty()) {
        std::fputs("PropertiesDescriptionBuilder: popPrefix() without a prefix\n", stderr);
        std::abort();
    }
    prefixes_.pop_back();
}

std::string PropertiesDescriptionBuilder::buildDescription() const {
    auto labelOf = [](const Item& item) {
        std::string label;
        for (const auto& prefix : item.prefixes) label += prefix;
        return label + item.name;
    };
    std::size_t width = 0;
    for (const auto& item : items_) {
        // Separators are left out, since their placeholder name would widen the column. For labels
        // "id" and "name" the width is 4, and "id" gets two spaces of padding.
        if (!item.isSeparator) width = std::max(width, characterCount(labelOf(item)));
    }
    // A negative indentation counts as 0; converted to size_t directly it would ask for an
    // enormous string.
    const std::string indent(static_cast<std::size_t>(std::max(indentation, 0)), '\t');
    std::string text;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) text += '\n';
        const auto& item = items_[i];
        // The line break is already written, so a separator between two items leaves an empty line
        // without tabs.
        if (item.isSeparator) continue;
        const auto label = labelOf(item);
        text += indent + label + std::string(width - characterCount(label), ' ') + " : " + item.valueDescription;
    }
    return text;
}

}  // namespace quorin
