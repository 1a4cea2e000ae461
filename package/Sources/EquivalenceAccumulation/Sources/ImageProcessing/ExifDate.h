#pragma once
// The dates an image's metadata writes: "yyyy:MM:dd HH:mm:ss", read in UTC (the metadata carries
// no zone, and copies of one picture must read the same moment wherever they are scanned).

#include <QDateTime>

#include <optional>
#include <string_view>

namespace quorin {

// None unless the whole text is such a date and names a real day and time.
std::optional<QDateTime> parseExifDate(std::string_view text);

}  // namespace quorin
