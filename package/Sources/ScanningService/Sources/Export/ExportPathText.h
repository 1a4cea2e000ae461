#pragma once
// Path bytes as JSON text and back, losslessly. JSON strings must be UTF-8, file names need not be.
//
// A path that is valid UTF-8 is written unchanged (what every reader of an export expects). A byte
// that is not part of valid UTF-8 is written as the code point U+10FF00 + byte (U+10FF80 to
// U+10FFFF, the end of a private-use plane). So that reading stays exact, a path that really holds
// one of those code points has each of its bytes escaped the same way. Reading maps every code point
// of that range back to its byte and keeps everything else.

#include <string>
#include <string_view>

namespace quorin {

std::string exportPathText(std::string_view bytes);
std::string importPathText(std::string_view text);

}  // namespace quorin
