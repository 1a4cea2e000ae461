#pragma once
// ITunesItemType: the kind of a Music/iTunes library item, archived as its fixed string form
// ("Track", "Podcast", "Audiobook", "Movie", "Book").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

enum class ITunesItemType : std::int64_t {
    track = 0,
    podcast = 1,
    audiobook = 2,
    movie = 3,
    book = 4,
};

// The case of a raw value; none above 4 (or below 0).
std::optional<ITunesItemType> iTunesItemTypeFromRawValue(std::int64_t rawValue);
const std::string& stringForm(ITunesItemType type);
// The case of a string form, compared exactly; none for any other text.
std::optional<ITunesItemType> iTunesItemTypeFromString(std::string_view text);

}  // namespace quorin
