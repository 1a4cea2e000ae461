/*
 * Works out a node's facts on first demand, keeps them, and answers from them whether the node may
 * be processed, matched or modelled into a duplicate. Most fetches lock the weakly held factory
 * for their duration and store what it answers; library versions are read from the package's URL
 * instead. The parent links supply what a node cannot know alone: bundle membership, a folder's
 * claims and the cloud service. Subclasses build their stored form from storableParts(), which
 * reads these facts and so may set off fetches.
 */
#include "FileServices/Sources/Matching/MatchingNode.h"

#include <mutex>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/Sources/Matching/MatchingCompositeNode.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

MatchingNode::MatchingNode(MatchingNodesFactoryInterface& factory, NodeLocationPtr location, NodeAttributesPtr attributes,
                           MatchingDirectoryNodePtr parentNode)
    : factory_(factory.weak_from_this()),
      location_(std::move(location)),
      attributes_(std::move(attributes)),
      parentNode_(std::move(parentNode)) {}

MatchingNode::~MatchingNode() = default;

void MatchingNode::logProblem(std::string_view message) const {
    const auto url = location_->url();
    Logger::instance().log(message, "MatchingNode", url ? std::optional(url->path()) : std::nullopt);
}

std::shared_ptr<MatchingNodesFactoryInterface> MatchingNode::factory() const {
    // The caller holds the returned pointer through its fetch, so the factory cannot be released
    // halfway through it.
    auto factory = factory_.lock();
    if (!factory) {
        logProblem("The factory that built this node is released; the node's facts cannot be fetched");
    }
    return factory;
}

// --- Kind.

NodeType MatchingNode::type() const { return ownType(); }

NodeType MatchingNode::ownType() const {
    // Detection always gives a kind, so the fact is never left failed.
    return *type_.fetchOnce([this] { return std::optional<NodeType>(detectType()); });
}

void MatchingNode::setType(NodeType type) { type_.set(type); }

NodeType MatchingNode::detectType() const {
    // The factory's bundle fetch, not bundleInfo(): that one reads the kind, whose guard is held here.
    const auto factory = this->factory();
    // Without a factory the kind is still detected, from the extension, type identifier and vnode
    // type, but with no bundle facts and with media-library detection off.
    const BundleInfoPtr bundle = factory ? factory->fetchBundleInfo(*this) : nullptr;
    const auto rules = factory ? factory->scanRules() : nullptr;
    NodeType::Attributes facts;
    const auto extension = location_->pathExtension();  // facts holds a view of it
    if (extension) facts.pathExtension = *extension;
    facts.shouldDetectMediaLibraries = rules && rules->shouldDetectMediaLibraries();
    if (const auto& uti = attributes_->UTIType()) facts.utiType = *uti;
    facts.vnodeType = attributes_->vnodeType();
    facts.hasBundleInfo = bundle != nullptr;
    facts.hasValidAppBundle = bundle && bundle->isValidAppBundle();
    return NodeType::detectTypeOfNodeWithAttributes(facts);
}

// --- Content facts.

NodeContentPtr MatchingNode::content() const { return ownContent(); }

// The facts are read one after another, each under its own guard, so a content built while another
// thread sets facts may mix older and newer ones. Of the digest only the bytes go in, not the size
// recorded with them.
NodeContentPtr MatchingNode::ownContent() const {
    return std::make_shared<NodeContent>(audioInfo(), bundleInfo(), imageInfo(), exactFileHashData());
}

// Answers a copy, since a setter on another thread may free the stored digest as soon as the lock
// is released.
std::optional<ExactFileHash> MatchingNode::exactFileHash() const {
    std::lock_guard lock(exactFileHashMutex_);
    if (!exactFileHash_) return std::nullopt;
    return *exactFileHash_;
}

void MatchingNode::setExactFileHash(std::optional<ExactFileHash> hash) {
    // Allocated before the lock is taken, so the lock covers just the pointer swap and the freeing
    // of the old digest.
    auto stored = hash ? std::make_unique<const ExactFileHash>(std::move(*hash)) : nullptr;
    std::lock_guard lock(exactFileHashMutex_);
    exactFileHash_ = std::move(stored);
}

std::optional<archive::Bytes> MatchingNode::exactFileHashData() const {
    std::lock_guard lock(exactFileHashMutex_);
    if (!exactFileHash_) return std::nullopt;
    return exactFileHash_->data;
}

void MatchingNode::setExactFileHashData(std::optional<archive::Bytes> data) {
    if (!data) {
        setExactFileHash(std::nullopt);
        return;
    }
    // Read before the digest's lock is taken: it may fetch the audio facts.
    const AudioInfoPtr audio = audioInfo();
    // For a file of 5,000,000 bytes whose audio facts give a content size of 4,800,000, the digest
    // is recorded with 4,800,000; without audio facts, or without a size in them, with 5,000,000.
    const std::int64_t size = audio && audio->contentSize() ? *audio->contentSize() : attributes_->exactSize();
    setExactFileHash(ExactFileHash{std::move(*data), size});
}

// A null answer is kept as an absent fact, so a file without audio facts is not fetched again on
// every read.
AudioInfoPtr MatchingNode::audioInfo() const {
    return rareFacts_
        .fetchOnce(RareNodeFacts::audioInfo, [this] {
            const auto factory = this->factory();
            return presentFact(factory ? factory->fetchAudioInfo(*this) : nullptr);
        })
        .value_or(nullptr);
}

// An imageInfo() read fetches with `wantsHash` false. If that fetch left the hashes undecided, a
// later imageHash() read finds the info kept but the hashes due, and fetches once more with the
// info passed as known.
MatchingNode::ImageFacts MatchingNode::imageFactsAfterFetch(bool wantsHash) const {
    std::lock_guard lock(rareFacts_.guard(RareNodeFacts::imageInfo));
    if (rareFacts_.shouldFetch(RareNodeFacts::imageInfo) || (wantsHash && rareFacts_.shouldFetch(RareNodeFacts::imageHash))) {
        const ImageInfoPtr known = rareFacts_.value(RareNodeFacts::imageInfo).value_or(nullptr);
        const auto factory = this->factory();
        // Without a factory both facts fail: a later read does not fetch again.
        ImageFactsFetch fetched = factory ? factory->fetchImageInfo(*this, wantsHash, known) : ImageFactsFetch{nullptr, true, std::nullopt};
        // Stored even when only the hashes were due, so the fetch must hand the known info back; a
        // null here replaces it with an absent fact.
        rareFacts_.store(RareNodeFacts::imageInfo, presentFact(std::move(fetched.imageInfo)));
        // Undecided hashes are not stored as absent: they stay due for a later read that wants
        // them.
        if (fetched.decidesImageHash) rareFacts_.store(RareNodeFacts::imageHash, std::move(fetched.imageHash));
    }
    // Read under the same guard as the stores, so no other thread's change comes between the fetch
    // and the answer.
    return ImageFacts{rareFacts_.value(RareNodeFacts::imageInfo), rareFacts_.value(RareNodeFacts::imageHash)};
}

ImageInfoPtr MatchingNode::imageInfo() const { return imageFactsAfterFetch(false).imageInfo.value_or(nullptr); }

// Leaves the hashes alone: if they are still due, the next imageHash() read fetches with this info
// passed as known.
void MatchingNode::setImageInfo(ImageInfoPtr imageInfo) {
    std::lock_guard lock(rareFacts_.guard(RareNodeFacts::imageInfo));
    rareFacts_.store(RareNodeFacts::imageInfo, presentFact(std::move(imageInfo)));
}

std::optional<PerceptualImageHashes> MatchingNode::imageHash() const { return imageFactsAfterFetch(true).imageHash; }

void MatchingNode::setImageHash(std::optional<PerceptualImageHashes> hashes) {
    std::lock_guard lock(rareFacts_.guard(RareNodeFacts::imageHash));
    rareFacts_.store(RareNodeFacts::imageHash, std::move(hashes));
}

void MatchingNode::fetchImageInfoIfNeeded(bool wantsHash) const { imageFactsAfterFetch(wantsHash); }

BundleInfoPtr MatchingNode::bundleInfo() const {
    return rareFacts_.fetchOnce(RareNodeFacts::bundleInfo, [this] { return presentFact(fetchBundleFacts()); }).value_or(nullptr);
}

BundleInfoPtr MatchingNode::fetchBundleFacts() const {
    // Only a kind already known counts. If there is none yet, neither library branch is taken and
    // the plain bundle facts are kept, even if the kind is set to a library later;
    // resetBundleInfo() is what brings the next read back here.
    const std::optional<NodeType> latest = latestType();
    if (latest == NodeType::iTunesLibrary) {
        const auto url = location_->url();
        if (!url) return nullptr;
        const auto version = fetchITunesLibraryVersion(*url);
        // A Music/iTunes library gets its bundle facts from its version alone: without one it has
        // none, and the factory is not asked.
        if (!version) return nullptr;
        return BundleInfo::make({std::nullopt, std::nullopt, *version, version->description(), nullptr});
    }
    const auto factory = this->factory();
    BundleInfoPtr info = factory ? factory->fetchBundleInfo(*this) : nullptr;
    const auto url = info && latest == NodeType::photosLibrary ? location_->url() : std::nullopt;
    if (url) {
        // A Photos library starts from the factory's bundle facts and only has their version
        // updated; if the version or the update is unavailable, those facts stand as they are.
        if (const auto version = fetchPhotosLibraryVersion(*url, scanRootOf(*location_))) {
            if (auto updated = info->updateVersion(*version)) info = std::move(updated);
        }
    }
    return info;
}

void MatchingNode::resetBundleInfo() {
    // Taking the guard waits out a fetch in progress, which could otherwise store its older answer
    // after the reset.
    std::lock_guard lock(rareFacts_.guard(RareNodeFacts::bundleInfo));
    rareFacts_.reset(RareNodeFacts::bundleInfo);
}

// Asks the folders from the nearest upwards, not the node itself. As rootOfCloudService() answers
// none for every folder, the walk runs to the top and gives none.
std::optional<CloudService> MatchingNode::belongsToCloudService() const {
    for (const MatchingDirectoryNode* folder = parentNode_.get(); folder; folder = folder->parentNode().get()) {
        if (auto service = folder->rootOfCloudService()) return service;
    }
    return std::nullopt;
}

std::optional<FileUrl> MatchingNode::previewURL() const { return location_->url(); }

// --- Matching permissions.

NodeValidationReport MatchingNode::validationReport() const { return ownValidationReport(); }

NodeValidationReport MatchingNode::ownValidationReport() const {
    return *validationReport_.fetchOnce([this] {
        const auto factory = this->factory();
        // Without the scan's rules nothing is known of the node: it is left out and protected.
        if (!factory) return std::optional(NodeValidationReport{true, ContainerMembershipMode::untouchable, {}});
        return std::optional<NodeValidationReport>(factory->validator()->buildValidationReport(*location_, *attributes_));
    });
}

bool MatchingNode::isProcessingAllowed() const { return !validationReport().isIgnored; }

// Membership alone decides: an ignored node with regular membership may be matched though not
// processed.
bool MatchingNode::isMatchingAllowed() const {
    return validationReport().membershipMode == ContainerMembershipMode::regular;
}

bool MatchingNode::isModelingIntoDuplicateAllowed() const { return modelingRulesHold(validationReport()); }

// Only the direct parent's claims are looked at. Similar and exact claims together make 1 + 2 = 3,
// below directoryMatch (4), so modelling stays possible; with a directory claim added the value is
// 7 and it is refused.
bool MatchingNode::modelingRulesHold(const NodeValidationReport& report) const {
    if (attributes_->vnodeType() == VNodeType::symbolicLink) return false;
    if (isChildOfBundle()) return false;
    if (report.isIgnored) return false;
    // The contents of a folder matched as a duplicate folder are not modelled on their own.
    return !parentNode_ || parentNode_->claimers().rawValue() < Claimers::directoryMatch;
}

bool MatchingNode::isChildOfBundle() const {
    // The answer passes down through the parents: a folder directly in a bundle is a child of it,
    // and so is a file in that folder, though the folder has no bundle itself. A media-library
    // parent ends the chain, even when the library lies inside a bundle. The parent's kind is
    // asked last, as it may start a detection.
    return isChildOfBundle_.computeOnce([this] {
        if (!parentNode_) return false;
        if (!parentNode_->attributes().hasBundle() && !parentNode_->isChildOfBundle()) return false;
        // Inside a media-library package its items are not bundle contents.
        return !parentNode_->type().isMediaLibrary();
    });
}

void MatchingNode::setIsChildOfBundle(bool isChildOfBundle) { isChildOfBundle_.set(isChildOfBundle); }

bool MatchingNode::isEnumerationAllowed() const {
    // The subclass decides through computeEnumerationAllowed(): the default refuses, and a folder
    // asks checkIfEnumerationAllowed().
    return isEnumerationAllowed_.computeOnce([this] { return computeEnumerationAllowed(); });
}

void MatchingNode::setIsEnumerationAllowed(bool isAllowed) { isEnumerationAllowed_.set(isAllowed); }

QNBaseNode::Parts MatchingNode::storableParts() const {
    return QNBaseNode::Parts{location_, attributes_, content(), type(), belongsToCloudService()};
}

QNDirectoryNodePtr MatchingNode::storedLibraryNode(const MatchingDirectoryNode& libraryNode) const {
    const auto factory = this->factory();
    auto stored = factory ? factory->storableMediaLibraryNode(libraryNode) : nullptr;
    // A released factory was already logged by factory(), so this line is kept for a live factory
    // that does not know the library.
    if (!stored && factory) {
        logProblem("The library of this item was not registered; the item is not stored");
    }
    return stored;
}

// `node` must not be null: it is dereferenced at once.
std::vector<MatchingNodePtr> exactMatchNodes(const MatchingNodePtr& node) {
    if (const auto* composite = node->asComposite()) return composite->exactMatchNodes();
    return {node};
}

// A composite answers this by a method of its own, so its members here need not be those for exact
// matching.
std::vector<MatchingNodePtr> similarMatchNodes(const MatchingNodePtr& node) {
    if (const auto* composite = node->asComposite()) return composite->similarMatchNodes();
    return {node};
}

}  // namespace quorin
