#pragma once
// Fills a format text from a string table with arguments. Translations are outside input: a
// placeholder that has no argument is written as it stands and never reads memory that was not
// passed. Placeholders: "%@", "%d", "%i", "%u", "%ld", "%lld", "%lu", "%llu", "%s", "%f", their
// positional forms ("%2$@"), and "%%" for a percent sign.

#include <string>
#include <string_view>
#include <vector>

namespace quorin {

std::string localizedFormat(std::string_view format, const std::vector<std::string>& arguments);

}  // namespace quorin
