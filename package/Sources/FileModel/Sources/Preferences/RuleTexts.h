#pragma once
// The texts rules show to the user. The English text is the key of each lookup, as the file
// model's string tables will be keyed; until the module object has tables, every lookup answers
// the English text, so all rule wording lives in the callers' keys and nowhere else.

#include <string>
#include <string_view>

namespace quorin {

// The text for a key; `comment` tells translators where it is shown.
std::string localizedRuleText(std::string_view key, std::string_view comment);
// The text for a key with its "%@" filled by `argument` (a translation is outside input: a
// placeholder without an argument stays as it stands).
std::string localizedRuleFormat(std::string_view key, std::string_view comment, const std::string& argument);

}  // namespace quorin
