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

// The URL as analytics may report it: an http or https URL's scheme, host, port and path, never its
// user information, query or fragment (tokens and addresses travel there). Any other scheme
// ("file:" names a local path with the login name in it, "data:" carries the content itself) gives
// none.
std::optional<std::string> reportedDownloadURL(std::string_view text);

// The first `maximumBytes` bytes of a URL text, cut before an incomplete UTF-8 sequence.
std::string cappedURLText(std::string text, std::size_t maximumBytes);

}  // namespace quorin
