#pragma once
// EquivalenceInfo: the key under which a matching node is handed to the candidates provider, one
// per way in which the node can match. Its kind chooses the accumulator; exact accumulators group
// equal infos, fuzzy ones compare them by a distance. Infos are immutable after construction and
// may be shared between threads without locking.
//
// DirectoryMatchChild: infos whose node, as a child of a folder, contributes to the folder's
// digest. `childHash` is computed from the same fields as the info's hash; it is valid within one
// run of the process only and nothing stores it. An info is one exactly when it derives from it;
// `asDirectoryMatchChild()` tells so with a virtual call, where a cross cast of every info a scan
// adds cost hundreds of instructions on the provider's queue.

#include <cstdint>
#include <memory>

#include "FileModel/Sources/Preferences/ScanRules.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

class DirectoryMatchChild;

class EquivalenceInfo {
public:
    virtual ~EquivalenceInfo() = default;

    virtual EquivalenceKind kind() const = 0;

    // Whether a candidate carrying this info may become a stored duplicate. By default: whether
    // groups of the kind are handed on at all.
    virtual bool isModelingIntoDuplicateAllowed(const ScanRules& scanRules) const;

    // This info as a folder's child's share of the folder's digest; null when it is none.
    virtual const DirectoryMatchChild* asDirectoryMatchChild() const { return nullptr; }

protected:
    EquivalenceInfo() = default;
};

using EquivalenceInfoPtr = std::shared_ptr<const EquivalenceInfo>;

class DirectoryMatchChild : public EquivalenceInfo {
public:
    virtual std::int64_t childHash() const = 0;
    const DirectoryMatchChild* asDirectoryMatchChild() const final { return this; }
};

}  // namespace quorin
