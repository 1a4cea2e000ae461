#pragma once
// How a duplicate's node is read from and written to its `nodeData`. The node classes register the
// coder when their module starts; until then a duplicate has no node (apart from one written into
// its cache with QNDuplicate::setNode).
//
// The coder is process-wide and may be read from every context's queue; setting it is thread-safe.

#include <functional>
#include <memory>

#include "platform/error/Result.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNBaseNode;
class QNDuplicate;

struct DuplicateNodeCoder {
    // The node archived in the duplicate's `nodeData`; nullptr when it holds no node. An error is
    // passed on to the reader and leaves the duplicate's cache untried, so the next read tries again.
    std::function<Result<std::shared_ptr<QNBaseNode>>(const QNDuplicate&)> decode;
    // The bytes to store in `nodeData` for a node.
    std::function<Result<objectstore::Bytes>(const QNDuplicate&, const QNBaseNode&)> encode;
};

void setDuplicateNodeCoder(DuplicateNodeCoder coder);
// A copy of the registered coder; empty functions when none is registered.
DuplicateNodeCoder duplicateNodeCoder();

}  // namespace quorin
