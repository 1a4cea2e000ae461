#pragma once
// What both library item nodes answer: the node of the library package the item belongs to.

#include "FileModel/Sources/Node/QNDirectoryNode.h"

namespace quorin {

class QNMediaLibraryItemNode {
public:
    virtual ~QNMediaLibraryItemNode() = default;
    // Never null.
    virtual const QNDirectoryNodePtr& mediaLibraryNode() const = 0;
};

}  // namespace quorin
