/*
 * Turns fixed-layout date text into a UTC moment in three steps: length and separators, then
 * digits, then the calendar and clock ranges.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/ExifDate.h"

#include <QDate>
#include <QTime>

#include <cctype>

namespace quorin {
namespace {

// Fixed-width digits only: no sign, no blanks, which a looser number reader would take.
std::optional<int> digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    // Does not check bounds: the caller must have settled the text's length first. "07" runs 0,
    // then 0 * 10 + 7 = 7.
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<QDateTime> parseExifDate(std::string_view text) {
    // 0123456789012345678
    // yyyy:MM:dd HH:mm:ss
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    // Digits alone are not enough: "2023:02:30 10:00:00" gets this far and is refused for its day,
    // as is an all-zero date.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace quorin
