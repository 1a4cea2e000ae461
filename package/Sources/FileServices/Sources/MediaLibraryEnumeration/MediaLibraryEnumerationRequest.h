#pragma once
// What the Music/iTunes and Photos library enumeration requests have in common: the matching node
// of the library package to enumerate.

#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

namespace quorin {

class MediaLibraryEnumerationRequest {
public:
    virtual ~MediaLibraryEnumerationRequest() = default;
    virtual const MatchingDirectoryNodePtr& libraryNode() const = 0;
};

}  // namespace quorin
