#pragma once
// A path resolver as an archived object of its own (class "TZURLResolver", the form
// tzEncodeObject gives it inside other objects): for an archive whose root, or a list element, is
// a resolver. Decodes that admit the class get such an object back; the resolver is read from it.

#include <memory>

#include "Tools/Sources/TZURLResolver.h"
#include "platform/archive/Archive.h"

namespace quorin {

inline constexpr const char* kArchivedURLResolverClassName = "TZURLResolver";

archive::CodablePtr tzArchivedURLResolver(const std::shared_ptr<const TZURLResolver>& resolver);
// The resolver of such an object; none for an object of another class.
std::shared_ptr<const TZURLResolver> tzURLResolverOfArchivedObject(const archive::CodablePtr& object);

}  // namespace quorin
