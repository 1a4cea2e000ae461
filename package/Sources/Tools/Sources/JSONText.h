#pragma once
// Text in the JSON documents this application writes (the preferences lists in their store, the
// exported preferences document). JSON strings hold only UTF-8: text that is UTF-8 is a string,
// and any other bytes (a path with a Latin-1 name) take the form the settings file keeps them in,
// {"$text": "<the bytes in hex>"}, so that they read back byte for byte instead of being replaced.

#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/Value.h"

namespace quorin {

Value jsonOfText(const std::string& text);
// The text of a string or of the escaped form; none for anything else (a malformed escape too).
std::optional<std::string> textOfJSON(const Value& json);

Value jsonOfTexts(const std::vector<std::string>& texts);
// None unless the value is an array whose every element is a text.
std::optional<std::vector<std::string>> textsOfJSON(const Value& json);

}  // namespace quorin
