#pragma once
// The one case folding of extensions and names, wherever they are compared without case (the
// ignored extensions of the preferences and of the scan). A header of its own: its users need
// none of the ICU types the rest of the text helpers hand out.

#include <string>
#include <string_view>

namespace quorin {

// Valid UTF-8 is case-folded (full Unicode folding, "ÉXT" and "éxt" alike) and composed (NFC);
// anything else is kept byte for byte, so two different names that are not UTF-8 never fold to one.
std::string caseFolded(std::string_view text);

}  // namespace quorin
