#pragma once
// The form in which a download URL is kept and reported: without its user information, since a
// "user:password@" part is a secret the user never meant to share.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// The URL re-encoded without user information; none when the text is no absolute URL.
std::optional<std::string> downloadURLWithoutUserInfo(std::string_view text);

// The first `maximumBytes` bytes of a URL text, cut before an incomplete UTF-8 sequence.
std::string cappedURLText(std::string text, std::size_t maximumBytes);

}  // namespace quorin
