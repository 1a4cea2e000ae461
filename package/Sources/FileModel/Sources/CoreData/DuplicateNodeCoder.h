#pragma once
// How a duplicate's node is read from and written to its `nodeData`. The node classes register the
// coder when their module starts; until then a duplicate has no node (apart from one written into
// its cache with QNDuplicate::setNode).
//
// The coder is process-wide and may be read from every context's queue; setting it is thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/error/Result.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNBaseNode;
class QNDuplicate;
struct NodeCountingFacts;

namespace objectstore {
class ManagedObjectContext;
}

// Archives nodes on any thread, each into the bytes `encode` stores for it in a duplicate of the
// context it was made for. It declines a node (nullopt) whose bytes it cannot make alone, a failed
// encoding included: that node is archived through `encode` on the context's queue, as before.
using DetachedNodeEncoder = std::function<std::optional<objectstore::Bytes>(const QNBaseNode&)>;

// Reads what counting needs of a node, on any thread (NodeCountingFacts.h).
using NodeCountingFactsMaker = NodeCountingFacts (*)(const QNBaseNode&);

struct DuplicateNodeCoder {
    // The node archived in the duplicate's `nodeData`; nullptr when it holds no node. An error is
    // passed on to the reader and leaves the duplicate's cache untried, so the next read tries again.
    std::function<Result<std::shared_ptr<QNBaseNode>>(const QNDuplicate&)> decode;
    // The bytes to store in `nodeData` for a node.
    std::function<Result<objectstore::Bytes>(const QNDuplicate&, const QNBaseNode&)> encode;
    // Made on the context's queue from what `encode` reads of the context, copied then: it gives
    // the same bytes while the context's values it copied stay unchanged (a writer filling a new
    // context archives its copies' nodes ahead on other threads). Empty: no detached encoding.
    std::function<DetachedNodeEncoder(objectstore::ManagedObjectContext&)> detachedEncoder;
    // How a node's counting facts are stored beside its bytes (NodeCountingFacts.h).
    struct CountingFacts {
        // None: the coder's nodes carry no facts, and counting decodes them.
        NodeCountingFactsMaker make = nullptr;
        // A value standing for everything `decode` reads of a duplicate's context besides its
        // bytes; facts stored under another value are never answered. None when no node can
        // decode there. Empty: decoding reads the bytes alone (a stamp of 0).
        std::function<std::optional<std::uint64_t>(objectstore::ManagedObjectContext&)> decodingStamp;
    };
    CountingFacts countingFacts;
};

// What checking a copy's stored counting facts reads besides the copy: the registered coder's
// counting facts and the decoding stamp of the copy's context. Taking it costs a lock and a look at
// everything the stamp stands for, so a walk over many copies of one context takes it once and
// hands it to each copy (QNDuplicate::countingFacts). It stands for the context as it was taken: a
// walk that changes the context's scan locations or records on its way takes it again.
struct NodeFactsCheck {
    // The registered coder's; none when its nodes carry no facts.
    NodeCountingFactsMaker make = nullptr;
    // The context the stamp was taken of; copies of another context take their own.
    const objectstore::ManagedObjectContext* context = nullptr;
    // None: no stored facts are answered (no facts made, or no node decodes in the context).
    std::optional<std::uint64_t> stamp;
};

void setDuplicateNodeCoder(DuplicateNodeCoder coder);
// A copy of the registered coder; empty functions when none is registered.
DuplicateNodeCoder duplicateNodeCoder();
// The check of the copies of `context` (none: of copies outside any context) as things stand now.
NodeFactsCheck nodeFactsCheck(objectstore::ManagedObjectContext* context);

}  // namespace quorin
