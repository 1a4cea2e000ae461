#pragma once
// Which objects met while archiving a node stand for a media-library folder: a QNDirectoryNode
// whose type is one of the four library types. Such a node is replaced only by identity (nodes
// have no equality of their own) and is recognised at its position by its path.

#include <optional>
#include <string>

#include "platform/archive/Archive.h"

namespace quorin {

// The classes a MediaLibraryNode record's root may have.
archive::AllowedClasses mediaLibraryNodeRecordClasses();
// The path of a folder node of a media-library type; none for any other object.
std::optional<std::string> mediaLibraryNodeCheckValue(const archive::Codable& object);

}  // namespace quorin
