#pragma once
// String helpers: identifiers, capitalisation and URL query text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin {

// "<base>.<suffix>".
std::string identifier(std::string_view base, std::string_view suffix);

// The text with its first character in its capitalised (title-case) form; "" stays "".
std::string stringWithCapitalizedFirstLetter(std::string_view text);

// Every byte of `bytes` as %XX (upper-case hex) except letters, digits, -._~ and the bytes of
// `alsoKept`. Plain code with no locale or shared state, so it is safe on any thread.
std::string percentEncoded(std::string_view bytes, std::string_view alsoKept = {});
// Percent-escapes the UTF-8 bytes of the text: letters, digits and -._~!$&'()*+,/:;=?@ stay, every
// other byte becomes %XX (upper-case hex).
std::string percentEscaped(std::string_view text);
// percentEscaped, then every "&" as "%26", so the text can stand as one query value.
std::string URLEncodedString(std::string_view text);
// "key=value" pairs, each side percentEscaped, joined with "&" in the given order (not sorted; an
// "&" inside a key or value stays as it is).
std::string URLParamsStringWithDictionary(const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace quorin
