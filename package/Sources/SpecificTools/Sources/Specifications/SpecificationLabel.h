#pragma once
// The badges a file's facts can carry. There is one: the file is a hard link of another copy.

#include <string>

namespace quorin {

enum class SpecificationLabel { hardlink };

// "Hard link".
std::string specificationLabelName(SpecificationLabel label);
// The name from the app-wide services' default string table; the name itself when it has none.
std::string specificationLabelLocalizedName(SpecificationLabel label);

}  // namespace quorin
