/*
 * Copies a format text to the output from left to right and swaps each placeholder for the
 * argument it selects. Inserted text is appended but not scanned again, so a percent sign inside
 * an argument stays as it is. Anything that fails to parse as a placeholder goes out unchanged,
 * one character at a time.
 */
#include "SpecificTools/Sources/Module/LocalizedFormat.h"

#include <array>
#include <cctype>

namespace quorin {

namespace {

// No entry is the beginning of another, so at most one can match at a given place and their order
// does not affect the result.
constexpr std::array<std::string_view, 10> kConversions = {"@", "lld", "llu", "ld", "lu", "d", "i", "u", "s", "f"};

}  // namespace

std::string localizedFormat(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t nextArgument = 0;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // Optional position "N$".
        std::size_t cursor = i + 1;
        std::size_t position = 0;
        while (cursor < format.size() && std::isdigit(static_cast<unsigned char>(format[cursor]))) {
            position = position * 10 + static_cast<std::size_t>(format[cursor] - '0');
            // Stops before a long run of digits can overflow. The cursor is then left on a digit
            // instead of "$", so "%1001$@" is not taken as positional and comes out unchanged.
            if (position > 1000) break;
            ++cursor;
        }
        bool positional = false;
        if (cursor > i + 1 && cursor < format.size() && format[cursor] == '$' && position > 0) {
            positional = true;
            ++cursor;
        } else {
            cursor = i + 1;
        }
        std::string_view conversion;
        for (auto candidate : kConversions) {
            if (format.substr(cursor, candidate.size()) == candidate) {
                conversion = candidate;
                break;
            }
        }
        if (conversion.empty()) {
            out += format[i++];  // not a placeholder: keep the percent sign
            continue;
        }
        // A positional placeholder leaves the running counter alone: "%2$@ %@" with the arguments
        // a and b gives "b a".
        const std::size_t index = positional ? position - 1 : nextArgument++;
        const std::size_t end = cursor + conversion.size();
        if (index < arguments.size()) {
            out += arguments[index];
        } else {
            out.append(format, i, end - i);
        }
        i = end;
    }
    return out;
}

}  // namespace quorin
