/*
 * Scales a byte count down by thousands until its rounded value is below 1000, then writes it with
 * the locale's decimal separator and a unit.
 */
#include "Tools/Sources/ByteCountText.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cmath>
#include <cstdlib>

namespace quorin {

std::string fileStyleByteCountText(std::int64_t byteCount) {
    if (byteCount == 0) return "Zero KB";
    // Negating in unsigned arithmetic keeps the lowest int64 defined, as its magnitude does not
    // fit the signed type.
    const std::uint64_t magnitude = byteCount < 0 ? 0 - static_cast<std::uint64_t>(byteCount) : static_cast<std::uint64_t>(byteCount);
    const char* sign = byteCount < 0 ? "-" : "";
    if (magnitude < 1000) return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    static constexpr std::array<const char*, 6> kUnits{"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t unit = 0;
    // Rounding may carry into the next unit (999,999 bytes is "1 MB", not "1000 KB").
    auto decimals = [](std::size_t u) { return u == 0 ? 0 : u == 1 ? 1 : 2; };
    // 999,960,000 bytes reach 999.96 MB, which rounds to 1000.0 at one digit, so the loop goes on
    // to 0.99996 GB and the text is "1 GB".
    while (unit + 1 < kUnits.size()) {
        const double scale = std::pow(10.0, decimals(unit));
        if (std::round(value * scale) / scale < 1000.0) break;
        value /= 1000.0;
        ++unit;
    }
    QString number = QLocale().toString(value, 'f', decimals(unit));
    // Whole kilobytes must skip the trimming, or 120 KB would become 12 KB.
    if (decimals(unit) > 0) {
        const QString point = QLocale().decimalPoint();
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(point)) number.chop(point.size());
    }
    return sign + number.toStdString() + " " + kUnits[unit];
}

}  // namespace quorin
