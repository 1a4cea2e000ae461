#pragma once
// MatchingNode: the matching engine's picture of one item during a scan or a monitor pass: where it
// is, what the file system said about it, and every fact about its content that matching may need,
// each worked out on first demand through the factory and then kept (kind, audio, image and bundle
// facts, perceptual hashes, validation report, enumeration permission, child-of-bundle flag).
// Nodes form a tree through their parent links; a parent does not hold its children.
//
// Threads. A node is read and written from the walk's threads, the candidates provider's queue and
// the scan's work queues at once:
// - each lazy fact has its own guard (LazyFact); a fetch through the factory runs under the guard of
//   the fact it fetches and answers its value, which the node stores; the image info and the
//   perceptual hashes share one guard, since one image fetch decides both;
// - a guard may be held while taking another guard of the same node only in this order: media-
//   library facts, then bundle facts, then kind; the validation report, the audio and image facts
//   and the digest take no other guard;
// - facts that read other nodes (child-of-bundle, enumeration permission, and in composite and
//   Photos nodes the members' facts) are computed with no guard held and stored once, so no guard
//   is ever held while a guard of another node is taken, and there is no lock-order cycle between
//   nodes (the two flags among them have no guard at all: ComputedFlag);
// - the claims are an atomic set (claims are only added during a scan);
// - the digest is kept under its own lock.
// The node holds its factory weakly: nodes may be kept after the factory that built them is released
// (the monitor keeps nodes across passes). Every fetch then fails (the fact is absent, the
// validation report ignores and protects the node) and a line is logged; nothing is read from a
// released factory.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeContent.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Node/NodeType.h"
#include "FileModel/Sources/Node/CloudService.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileServices/Sources/Matching/ComputedFlag.h"
#include "FileServices/Sources/Matching/ImageFacts.h"
#include "FileServices/Sources/Matching/LazyFact.h"
#include "FileServices/Sources/Matching/MatchingNodeClaimers.h"
#include "FileServices/Sources/Matching/MatchingNodesFactoryInterface.h"
#include "FileServices/Sources/Matching/NodeValidationReport.h"
#include "FileServices/Sources/Matching/RareNodeFacts.h"
#include "FileServices/Sources/Matching/SmallFactValue.h"
#include "FileServices/Sources/Matching/ValidationReportFactValue.h"
#include "platform/dispatch/CompactMutex.h"

namespace quorin {

class MatchingCompositeNode;
class MatchingDirectoryNode;
class MatchingNode;
using MatchingNodePtr = std::shared_ptr<MatchingNode>;
using MatchingDirectoryNodePtr = std::shared_ptr<MatchingDirectoryNode>;

class MatchingNode {
public:
    using Claimers = MatchingNodeClaimers;

    // Counting the node in its parent is the factory's business (MatchingNodesFactory::buildNode).
    // The factory must be owned by a shared pointer: a node of a factory that is not is built
    // without one, and its fetches fail as they do once a factory is released.
    MatchingNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location, NodeAttributesPtr attributes,
                 MatchingDirectoryNodePtr parentNode);
    virtual ~MatchingNode();
    MatchingNode(const MatchingNode&) = delete;
    MatchingNode& operator=(const MatchingNode&) = delete;

    // The factory that built the node; null, with a line in the log, once it is released.
    std::shared_ptr<MatchingNodesFactoryInterface> factory() const;
    const NodeLocation& location() const { return *location_; }
    const NodeLocationPtr& locationPtr() const { return location_; }
    const NodeAttributes& attributes() const { return *attributes_; }
    const NodeAttributesPtr& attributesPtr() const { return attributes_; }
    const MatchingDirectoryNodePtr& parentNode() const { return parentNode_; }
    // The location's URL (the node keeps no copy of its own: a URL is the largest part of a node).
    std::optional<FileUrl> url() const { return location_->url(); }

    // --- Kind (detected once from the extension, type identifier, vnode type and bundle facts).
    virtual NodeType type() const;
    virtual void setType(NodeType type);

    // --- Content facts.
    // A new content on every read, from the audio, bundle and image facts (fetched if needed) and
    // the digest.
    virtual NodeContentPtr content() const;
    virtual std::optional<ExactFileHash> exactFileHash() const;
    virtual void setExactFileHash(std::optional<ExactFileHash> hash);
    virtual std::optional<archive::Bytes> exactFileHashData() const;
    // None clears the digest; data is recorded with the audio payload size when the audio facts
    // know it, else with the item's exact size.
    virtual void setExactFileHashData(std::optional<archive::Bytes> data);
    virtual AudioInfoPtr audioInfo() const;
    virtual ImageInfoPtr imageInfo() const;
    // Null makes the image facts failed (no later fetch of them).
    virtual void setImageInfo(ImageInfoPtr imageInfo);
    virtual std::optional<PerceptualImageHashes> imageHash() const;
    virtual void setImageHash(std::optional<PerceptualImageHashes> hashes);
    // Fetches the image facts (and, with `wantsHash`, the hashes) now when they are still due.
    void fetchImageInfoIfNeeded(bool wantsHash) const;
    virtual BundleInfoPtr bundleInfo() const;
    // Makes the next bundleInfo() read fetch again (after the kind was set to a library).
    void resetBundleInfo();

    virtual std::optional<CloudService> belongsToCloudService() const;
    virtual std::optional<FileUrl> previewURL() const;

    // --- Matching permissions.
    virtual NodeValidationReport validationReport() const;
    virtual bool isProcessingAllowed() const;
    virtual bool isMatchingAllowed() const;
    virtual bool isModelingIntoDuplicateAllowed() const;
    virtual bool isChildOfBundle() const;
    virtual void setIsChildOfBundle(bool isChildOfBundle);
    bool isEnumerationAllowed() const;
    void setIsEnumerationAllowed(bool isAllowed);

    // --- Claims of the accumulators.
    Claimers claimers() const { return Claimers(claimers_.load(std::memory_order_acquire)); }
    void setClaimers(Claimers claimers) { claimers_.store(storedClaims(claimers), std::memory_order_release); }
    void insertClaimer(Claimers claimer) { claimers_.fetch_or(storedClaims(claimer), std::memory_order_acq_rel); }

    // The stored form of the node for the results store: a new node on every call (reading its
    // content may fetch the audio, bundle and image facts).
    virtual QNBaseNodePtr buildStorableNode() const = 0;

    // The composite item this node is; null for any other node. Asked for every file a scan
    // matches, on the matching engine's one serial queue, where a dynamic_cast cost more than the
    // rest of the question.
    virtual const MatchingCompositeNode* asComposite() const { return nullptr; }

protected:
    // Files and composite items are never entered.
    virtual bool computeEnumerationAllowed() const { return false; }
    // The node's own kind, report and content, before any composite delegation.
    NodeType ownType() const;
    NodeValidationReport ownValidationReport() const;
    NodeContentPtr ownContent() const;
    // The last kind read or written; never starts a detection.
    std::optional<NodeType> latestType() const { return type_.peek(); }
    // The rules every node obeys before it is modelled into a duplicate, with `report` standing
    // for the node's validation report.
    bool modelingRulesHold(const NodeValidationReport& report) const;
    // The location, attributes, content, kind and cloud service of the stored form.
    QNBaseNode::Parts storableParts() const;
    // The stored node the factory registered for a library folder; null, with a line in the log,
    // when the library was never registered (its items then give no stored node).
    QNDirectoryNodePtr storedLibraryNode(const MatchingDirectoryNode& libraryNode) const;

private:
    struct ImageFacts {
        std::optional<ImageInfoPtr> imageInfo;
        std::optional<PerceptualImageHashes> imageHash;
    };

    // Under the image guard: runs the factory's image fetch when the image facts, or with
    // `wantsHash` the hashes, are still due; answers the facts as they then are.
    ImageFacts imageFactsAfterFetch(bool wantsHash) const;
    NodeType detectType() const;
    // Every claim is one of the low bits of the raw value, so a node keeps its set in 16 bits.
    static std::uint16_t storedClaims(Claimers claims) {
        static_assert(Claimers::directoryMatch < (Claimers::RawValue(1) << 16));
        return static_cast<std::uint16_t>(claims.rawValue());
    }
    void logProblem(std::string_view message) const;
    BundleInfoPtr fetchBundleFacts() const;

    const std::weak_ptr<MatchingNodesFactoryInterface> factory_;
    const NodeLocationPtr location_;
    const NodeAttributesPtr attributes_;
    const MatchingDirectoryNodePtr parentNode_;

    // The small members side by side, so alignment pads as little as it can: a scan keeps a node
    // for each of its files.
    mutable dispatch::CompactMutex exactFileHashMutex_;
    // The claims and the two flags fit in the word beside the digest's guard.
    std::atomic<std::uint16_t> claimers_{0};
    mutable ComputedFlag isEnumerationAllowed_;
    mutable ComputedFlag isChildOfBundle_;
    mutable LazyFact<NodeType, SmallFactValue<NodeType>> type_;
    // Out of line: most files of a scan share their size with no other and are never hashed.
    std::unique_ptr<const ExactFileHash> exactFileHash_;
    mutable LazyFact<NodeValidationReport, ValidationReportFactValue> validationReport_;
    // The audio, image and bundle facts, which an ordinary file finds absent.
    mutable RareNodeFacts rareFacts_;
};

// The nodes whose content stands for `node`'s in exact and in similar matching: the members of a
// composite item, and any other node itself. (A node keeps no pointer to itself to answer this: a
// scan keeps a node for each of its files.)
std::vector<MatchingNodePtr> exactMatchNodes(const MatchingNodePtr& node);
std::vector<MatchingNodePtr> similarMatchNodes(const MatchingNodePtr& node);

// A value for a fact, none for a null pointer.
template <typename T>
std::optional<std::shared_ptr<T>> presentFact(std::shared_ptr<T> pointer) {
    if (!pointer) return std::nullopt;
    return pointer;
}

}  // namespace quorin
