#pragma once
// Small string helpers: an e-mail test, C-style formatting in the C locale, empty-to-none.

#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// Whether the whole text matches [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}.
bool isEmail(std::string_view text);

// printf-style formatting, always in the C locale (a "." decimal point whatever the user's
// locale). The format must be a literal: the compiler checks it against the arguments.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text, or none when it is empty.
std::optional<std::string> nonEmpty(std::string text);

}  // namespace quorin
