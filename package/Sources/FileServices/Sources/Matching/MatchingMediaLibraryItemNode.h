#pragma once
// An item of a media library (a Music/iTunes track, a Photos item): it has no parent folder; its
// link to the library is the matching node of the library package.

#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

namespace quorin {

class MatchingMediaLibraryItemNode {
public:
    virtual ~MatchingMediaLibraryItemNode() = default;
    virtual const MatchingDirectoryNodePtr& libraryNode() const = 0;
};

}  // namespace quorin
