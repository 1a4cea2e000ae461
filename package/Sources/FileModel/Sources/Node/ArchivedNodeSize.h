#pragma once
// The disk size a node archive holds, read from its bytes without building the node. Building one
// costs a dozen objects and their strings; the clean results ask tens of thousands of copies for
// their size and nothing else.
//
// Answered only for a file or folder node at the root, whose size is its attributes' one. Any other
// root (a library item answers from its files; a stand-in from its store) and bytes not shaped like
// a node archive answer none: ask the decoded node then. Whenever the node decodes, the answer is
// its diskSize(). Of a node whose attributes read but whose other parts do not decode (the node
// itself is then none), it is still the attributes' size.

#include <cstdint>
#include <optional>

#include "platform/archive/Archive.h"

namespace quorin {

std::optional<std::int64_t> archivedDiskSize(const archive::Bytes& data);

}  // namespace quorin
