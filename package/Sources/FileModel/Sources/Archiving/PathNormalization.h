#pragma once
// Path components for comparing locations without touching the file system: "~" expanded, "." and
// "name/.." removed lexically, repeated and trailing slashes dropped. Symbolic links are not
// resolved, so a path keeps naming the item it named (and costs no system call).

#include <string>
#include <string_view>
#include <vector>

#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

// A leading "~" component expands against `resolver`'s home folder when a resolver is given.
std::vector<std::string> normalizedPathComponents(std::string_view path, const TZURLResolver* resolver = nullptr);

}  // namespace quorin
