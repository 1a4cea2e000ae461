/*
 * Builds the nodes of a scan and does the slow reads those nodes ask for. A walk first gets a
 * location, by a short way below the folder's own location or else by the resolver from the whole
 * path, then a node is made on it and counted in its parent. Later the node calls back for its
 * facts: cheap tests turn away files with nothing to read, and the reading itself is bracketed by
 * a start and a finish entry in the fetch log. Rules, validator, current library path and library
 * registry are shared between threads under three separate locks.
 */
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"

#include "FileServices/Sources/Matching/MatchingNodesFetchLog.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/audio/AudioError.h"

namespace quorin {

// Neither the validator nor the current library path is worked out here: both stay empty until
// first read or set, so constructing a factory makes no use of the readers.
MatchingNodesFactory::MatchingNodesFactory(std::shared_ptr<const ExtendedScanRules> scanRules,
                                           std::shared_ptr<const TZURLResolver> resolver,
                                           std::shared_ptr<dispatch::SerialQueue> internalQueue, bool shouldLog, Readers readers)
    : internalQueue_(std::move(internalQueue)),
      resolver_(std::move(resolver)),
      shouldLog_(shouldLog),
      readers_(std::move(readers)),
      scanRules_(std::move(scanRules)) {}

MatchingNodesFactory::~MatchingNodesFactory() = default;

// The caller gets its own share of the rules, so an object it holds stays alive and unchanged in
// identity while setScanRules() puts another in its place.
std::shared_ptr<const ExtendedScanRules> MatchingNodesFactory::scanRules() const {
    std::shared_lock lock(mutex_);
    return scanRules_;
}

void MatchingNodesFactory::setScanRules(std::shared_ptr<const ExtendedScanRules> scanRules) {
    std::lock_guard lock(mutex_);
    scanRules_ = std::move(scanRules);
}

// Two steps: a shared lock serves the usual case where the validator exists, and the exclusive
// lock is taken just to make it. The inner scope must end first, since a thread that still held
// the shared lock while asking for the exclusive one would wait for itself.
std::shared_ptr<const NodesValidator> MatchingNodesFactory::validator() {
    {
        std::shared_lock lock(mutex_);
        if (validator_) return validator_;
    }
    std::lock_guard lock(mutex_);
    // Tested again because another thread may have made the validator between the two locks;
    // without this, two callers could hold different ones. The rules are read from the member, as
    // scanRules() would lock the same mutex a second time on this thread.
    if (!validator_) validator_ = std::make_shared<const NodesValidator>(scanRules_, resolver_);
    return validator_;
}

// Setting null makes the next validator() call build a new one from the rules held then, which is
// the way for rules replaced after the first read to reach the validator.
void MatchingNodesFactory::setValidator(std::shared_ptr<const NodesValidator> validator) {
    std::lock_guard lock(mutex_);
    validator_ = std::move(validator);
}

std::optional<std::string> MatchingNodesFactory::pathOfCurrentITunesLibrary() {
    std::lock_guard lock(musicLibraryMutex_);
    // The outer optional tells whether the question has been settled, the inner one whether there
    // is a library. A missing reader or a missing library thus fills the outer with an empty
    // inner, and later calls answer none without asking again.
    if (!pathOfCurrentITunesLibrary_) {
        pathOfCurrentITunesLibrary_ =
            readers_.musicLibrary ? readers_.musicLibrary->pathOfCurrentITunesLibrary() : std::optional<std::string>();
    }
    return *pathOfCurrentITunesLibrary_;
}

// Passing none also settles the question: it is stored as a known absence, not as "not asked yet",
// so the reader is not consulted afterwards.
void MatchingNodesFactory::setPathOfCurrentITunesLibrary(std::optional<std::string> path) {
    std::lock_guard lock(musicLibraryMutex_);
    pathOfCurrentITunesLibrary_ = std::move(path);
}

// --- Building nodes.

MatchingNodePtr MatchingNodesFactory::buildNode(const MatchingDirectoryNodePtr& parentNode, NodeLocationPtr location,
                                                NodeAttributesPtr attributes, const std::optional<FileUrl>& /*volumeURL*/) {
    MatchingNodePtr node;
    // The kind is read before the attributes are moved into the node, and they must not be null.
    // Whatever is not a folder becomes a file node.
    if (attributes->vnodeType() == VNodeType::directory) {
        node = std::make_shared<MatchingDirectoryNode>(*this, std::move(location), std::move(attributes), parentNode);
    } else {
        node = std::make_shared<MatchingFileNode>(*this, std::move(location), std::move(attributes), parentNode);
    }
    // Counting comes last, when the node is complete. The root of a walk has no parent and is
    // counted nowhere.
    if (parentNode) parentNode->addChildNode(*node);
    return node;
}

// The full way, working from the whole path. The child variants below fall back on it when the
// short way does not apply.
std::shared_ptr<NodeLocation> MatchingNodesFactory::location(const FileUrl& url, const ScanLocationPtr& scanLocation) const {
    auto components = resolver_->abbreviatedPathComponentsForURL(url);
    if (!components) return nullptr;
    return NodeLocation::make(scanLocation, url, std::move(*components), resolver_.get());
}

bool MatchingNodesFactory::mayBeAbbreviated(std::string_view name) const {
    // Below a folder the abbreviated components only gain the name, unless the entry is the very
    // folder an abbreviation stands for (its last component is the name then).
    const auto& home = resolver_->homeURLPathComponents();
    const auto& root = resolver_->rootURLPathComponents();
    // A match on the name alone is enough to give true, wherever the entry lies. With a home path
    // ending in "me", any entry called "me" takes the full way: a false alarm costs time, while a
    // missed match would give the wrong abbreviated components. The empty tests guard back().
    return (!home.empty() && home.back() == name) || (!root.empty() && root.back() == name);
}

std::shared_ptr<NodeLocation> MatchingNodesFactory::childLocation(const NodeLocationPtr& folder, std::string_view name,
                                                                 FileUrl url) const {
    if (!mayBeAbbreviated(name)) {
        if (auto child = NodeLocation::makeChild(folder, name, std::move(url))) return child;
    }
    return location(url, folder->scanLocation());
}

std::shared_ptr<NodeLocation> MatchingNodesFactory::walkedChildLocation(const NodeLocationPtr& folder, std::string_view name,
                                                                       const fs::FolderPath& folderPath,
                                                                       bool isDirectory) const {
    if (!mayBeAbbreviated(name)) {
        if (auto child = NodeLocation::makeWalkedChild(folder, name, isDirectory)) return child;
    }
    // Reached for a name that may be abbreviated and also when makeWalkedChild() declines; the
    // result may then still be null.
    return location(FileUrl(folderPath.get() / name, isDirectory), folder->scanLocation());
}

auto MatchingNodesFactory::walkedEntryParts(const NodeLocationPtr& folder, std::string_view name,
                                            const fs::FolderPath& folderPath, NodeAttributes::Fields&& fields) const
    -> std::optional<WalkedEntryParts> {
    // Read now because the fields may be moved away further down.
    const bool isDirectory = fields.vnodeType == VNodeType::directory;
    if (!mayBeAbbreviated(name)) {
        // Declined, the fields are left as they are for the other way.
        if (auto both = NodeLocation::makeWalkedChildWith<NodeAttributes>(folder, name, isDirectory, std::move(fields))) {
            return WalkedEntryParts{std::move(both->location), std::move(both->companion)};
        }
    }
    // The local variable hides the method of the same name, hence the explicit this. On this way
    // location and attributes are two separate heap objects.
    auto location = this->location(FileUrl(folderPath.get() / name, isDirectory), folder->scanLocation());
    if (!location) return std::nullopt;
    return WalkedEntryParts{std::move(location), std::make_shared<NodeAttributes>(std::move(fields))};
}

std::shared_ptr<MatchingPhotosItemNode> MatchingNodesFactory::buildPhotosLibraryItem(const MatchingDirectoryNodePtr& libraryNode,
                                                                                     PhotosItemInfoPtr photosItemInfo,
                                                                                     MatchingNodePtr masterNode,
                                                                                     MatchingNodePtr previewNode,
                                                                                     std::vector<MatchingNodePtr> thumbnailNodes) {
    // A plain pointer into one of the arguments, so these must stay unmoved until the attributes
    // and the location have been taken from it. With no master, no preview and two thumbnails, the
    // first thumbnail is chosen.
    const MatchingNode* representative = masterNode ? masterNode.get()
                                         : previewNode ? previewNode.get()
                                         : thumbnailNodes.empty() ? nullptr
                                                                  : thumbnailNodes.front().get();
    if (!representative) return nullptr;
    const NodeAttributes& source = representative->attributes();
    NodeAttributes::Fields fields;
    fields.vnodeType = source.vnodeType();
    fields.dateOfCreation = source.dateOfCreation();
    fields.dateOfAccess = source.dateOfAccess();
    fields.dateOfModification = source.dateOfModification();
    fields.diskSize = 0;
    fields.exactSize = 0;
    fields.numberOfHardlinks = 0;
    fields.wasReadable = true;
    fields.wasWritable = true;
    fields.wasExecutable = false;
    fields.isApplication = false;
    auto attributes = std::make_shared<NodeAttributes>(std::move(fields));
    // Joins the library's scan location to the member's path components, so the member must have
    // been located within that same scan location.
    auto location = std::make_shared<const NodeLocation>(libraryNode->location().scanLocation(),
                                                         representative->location().relativePathComponents(),
                                                         representative->location().abbreviatedPathComponents());
    // The member nodes are handed over only here, after the last use of the representative. The
    // library becomes the item's parent, but addChildNode() is not called, so the item does not
    // enter the folder's count.
    return std::make_shared<MatchingPhotosItemNode>(*this, std::move(location), std::move(attributes), libraryNode,
                                                    std::move(photosItemInfo), std::move(masterNode), std::move(previewNode),
                                                    std::move(thumbnailNodes));
}

std::shared_ptr<MatchingITunesItemNode> MatchingNodesFactory::buildITunesItemNode(QNITunesLibraryItemIdentifierPtr mediaItemIdentifier,
                                                                                 ITunesItemInfoPtr iTunesItemInfo,
                                                                                 NodeLocationPtr location,
                                                                                 const MatchingDirectoryNodePtr& libraryNode,
                                                                                 NodeAttributesPtr attributes) {
    return std::make_shared<MatchingITunesItemNode>(*this, std::move(location), std::move(attributes), libraryNode,
                                                    std::move(mediaItemIdentifier), std::move(iTunesItemInfo));
}

// --- Media-library registry.

void MatchingNodesFactory::addMediaLibraryNode(const MatchingDirectoryNodePtr& libraryNode, MediaLibraryInfoPtr /*mediaLibraryInfo*/) {
    // Done before the lock is taken, so building the stored node does not hold up other users of
    // the registry. When the result is not a folder node nothing is registered, and
    // storableMediaLibraryNode() answers null unless an earlier entry exists.
    auto stored = std::dynamic_pointer_cast<const QNDirectoryNode>(libraryNode->buildStorableNode());
    if (!stored) return;
    std::lock_guard lock(registryMutex_);
    // The key is the folder's address. As the entry also owns the folder, that address cannot pass
    // to another node while registered. Registering again resets the scanned mark, so
    // didScanMediaLibraryNode() has to be called again.
    registry_.insert_or_assign(libraryNode.get(), RegistryEntry{libraryNode, {std::move(stored), false}});
}

void MatchingNodesFactory::didScanMediaLibraryNode(const MatchingDirectoryNode& libraryNode) {
    std::lock_guard lock(registryMutex_);
    // Found by address: it must be the very node that was registered, not another node for the
    // same path.
    if (auto entry = registry_.find(&libraryNode); entry != registry_.end()) entry->second.info.didScan = true;
}

std::vector<QNDirectoryNodePtr> MatchingNodesFactory::fetchMediaLibraryNodes() const {
    std::lock_guard lock(registryMutex_);
    std::vector<QNDirectoryNodePtr> nodes;
    for (const auto& [key, entry] : registry_) {
        // With two libraries registered and one marked scanned, the answer holds one node; a
        // library whose scan was not completed stays out.
        if (entry.info.didScan) nodes.push_back(entry.info.node);
    }
    return nodes;
}

QNDirectoryNodePtr MatchingNodesFactory::storableMediaLibraryNode(const MatchingDirectoryNode& libraryNode) const {
    std::lock_guard lock(registryMutex_);
    // The scanned mark is not looked at, so a library answers here from its registration on, while
    // its items are still being built.
    auto entry = registry_.find(&libraryNode);
    return entry == registry_.end() ? nullptr : entry->second.info.node;
}

// --- Fetches.

namespace {

// A file of an audio type whose structure is broken or hostile (nested too deep for the tag
// library, sizes past its end) is worth a line in every log: it is refused, not merely unsupported.
bool hasMalformedAudioCause(const Error& error) {
    // Looks exactly one level down: neither the error itself nor a deeper cause is tested.
    const Error* cause = error.underlying();
    return cause && cause->is(audio::kAudioErrorDomain, static_cast<std::int64_t>(audio::AudioError::malformedStructure));
}

// The facts of a file the image reader does not read: none, and no hashes left to decide.
ImageFactsFetch noImageFileFacts() { return {nullptr, true, std::nullopt}; }

}  // namespace

// Every file's audio and image facts are asked for when its group is stored: most files are of
// neither type, have nothing to read, and such a fetch cannot hang, so it is not logged.
AudioInfoPtr MatchingNodesFactory::fetchAudioInfo(const MatchingNode& node) {
    const auto& uti = node.attributes().UTIType();
    if (!uti || !AudioInfo::acceptsUTIType(*uti)) return nullptr;
    const auto url = node.url();
    if (!url) return nullptr;
    // From here on there is no early return, so the start entry is matched by didFinishFetching()
    // whether the read succeeds or fails. Tests that may end the fetch belong above this line.
    didStartFetching("Audio", node);
    AudioInfoPtr info;
    auto read = AudioInfo::read(*url, walkedIdentity(node));
    if (read) {
        info = std::move(*read);
    } else if (Globals::isDebugMode() || hasMalformedAudioCause(read.error())) {
        // Whether logged or not, the failure leaves the info null, and that is all the caller
        // sees.
        logError(read.error(), {LoggingContextTag::location(*url)});
    }
    didFinishFetching(node);
    return info;
}

ImageFactsFetch MatchingNodesFactory::fetchImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr knownImageInfo) {
    const auto* item = dynamic_cast<const MatchingPhotosItemNode*>(&node);
    // A Photos item passes without the type test, since its library may supply facts even when its
    // file is of no readable type.
    if (!item && !readsImageFile(node)) return noImageFileFacts();
    didStartFetching("Image", node);
    ImageFactsFetch fetched;
    if (item) {
        fetched = fetchPhotosItemImageInfo(*item);
    } else {
        fetched = fetchFileImageInfo(node, wantsHash, std::move(knownImageInfo));
    }
    didFinishFetching(node);
    return fetched;
}

bool MatchingNodesFactory::readsImageFile(const MatchingNode& node) const {
    const auto& uti = node.attributes().UTIType();
    return uti && ImageInfo::acceptsUTIType(*uti) && readers_.images;
}

ImageFactsFetch MatchingNodesFactory::fetchPhotosItemImageInfo(const MatchingPhotosItemNode& item) const {
    // The library's own facts stand in when the item's file cannot be read; hashes are never made
    // here (an item's hashes are those of its members).
    const PhotosItemInfo& facts = *item.photosItemInfo();
    // Should these facts be refused, the fetch starts from null image info.
    auto fromLibrary = ImageInfo::make({nullptr, facts.date(), std::nullopt, std::nullopt, facts.location(), facts.size()});
    ImageFactsFetch fetched;
    fetched.imageInfo = fromLibrary ? *fromLibrary : nullptr;
    const auto url = item.url();
    if (!url || !readers_.images) return fetched;
    // Held in a local so that the rules passed by reference outlive the read, even if
    // setScanRules() replaces them meanwhile.
    const auto rules = scanRules();
    auto read = readers_.images->readImage({*url, item, nullptr, false, *rules});
    if (read) {
        // The reader's facts replace the library's as a whole, not field by field; a failed read
        // keeps the library's.
        fetched.imageInfo = read->imageInfo;
    } else if (Globals::isDebugMode()) {
        logError(read.error(), {LoggingContextTag::location(*url)});
    }
    return fetched;
}

ImageFactsFetch MatchingNodesFactory::fetchFileImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr knownImageInfo) const {
    const ImageFactsFetch failed = noImageFileFacts();
    const auto url = node.url();
    // The type test, already made by fetchImageInfo(), also ensures that the image reader used
    // below is not null.
    if (!url || !readsImageFile(node)) return failed;

    // Read once, so a start line gets its finish line even if the setting changes during the read.
    const bool logsProcessing = Globals::shouldLogImageProcessing();
    if (logsProcessing) log("Did start image processing", std::optional<std::filesystem::path>(url->path()));
    const auto rules = scanRules();
    auto read = readers_.images->readImage({*url, node, std::move(knownImageInfo), wantsHash, *rules});
    ImageFactsFetch fetched = failed;
    if (read) {
        fetched.imageInfo = read->imageInfo;
        // A successful read without hashes leaves them open for a later call with `wantsHash`;
        // with it, they are settled by the reader's answer. A failed read keeps the values of
        // `failed`: no facts, and the hashes settled as none.
        fetched.decidesImageHash = wantsHash;
        if (wantsHash) fetched.imageHash = read->imageHash;
    } else if (Globals::isDebugMode()) {
        logError(read.error(), {LoggingContextTag::location(*url)});
    }
    if (logsProcessing) log("Did finish image processing", std::optional<std::filesystem::path>(url->path()));
    return fetched;
}

BundleInfoPtr MatchingNodesFactory::fetchBundleInfo(const MatchingNode& node) {
    // Every node's kind asks for its bundle facts: most have none to read, and such a fetch cannot
    // hang, so it is not logged.
    if (!node.attributes().hasBundle()) return nullptr;
    const auto url = node.url();
    if (!url) return nullptr;
    didStartFetching("Bundle", node);
    // Beneath the walk's root as its other reads: the root the walk opened, by its identity.
    const auto walked = walkedIdentity(node);
    // A node without a walked identity passes the scan root taken from its location, with no
    // identity for it.
    BundleInfoPtr info = walked ? BundleInfo::read(url->path(), Bundle::defaultPreferredLocalizations(), walked->scanRoot,
                                                   walked->scanRootIdentity)
                                : BundleInfo::read(url->path(), Bundle::defaultPreferredLocalizations(), scanRootOf(node.location()));
    didFinishFetching(node);
    return info;
}

MediaLibraryInfoPtr MatchingNodesFactory::fetchMediaLibraryInfo(const MatchingDirectoryNode& node) {
    const NodeType type = node.type();
    if (!type.isMediaLibrary()) return nullptr;
    didStartFetching("MediaLibrary", node);
    const BundleInfoPtr bundle = node.bundleInfo();
    // Without bundle facts there is no version, and the library then counts as untested.
    const std::optional<Version> version = bundle ? bundle->arrangeVersion() : std::nullopt;
    const bool tested = isTestedVersion(version, type);
    MediaLibraryInfoPtr info;
    switch (NodeType::Case(type)) {
        case NodeType::apertureLibrary:
            info = std::make_shared<const ApertureLibraryInfo>(version, tested);
            break;
        case NodeType::iPhotoLibrary:
            info = std::make_shared<const IPhotoLibraryInfo>(version, tested);
            break;
        case NodeType::photosLibrary:
            info = std::make_shared<const PhotosLibraryInfo>(version, tested);
            break;
        case NodeType::iTunesLibrary: {
            const auto current = pathOfCurrentITunesLibrary();
            // A plain string comparison, so the current library's path must be in the same
            // abbreviated form to match. With no current library known the flag is false.
            info = std::make_shared<const ITunesLibraryInfo>(current && *current == node.location().abbreviatedPath(), version, tested);
            break;
        }
        // A media-library type without a case of its own gives null, yet still reaches the finish
        // entry below.
        default:
            break;
    }
    didFinishFetching(node);
    return info;
}

bool MatchingNodesFactory::isTestedVersion(const std::optional<Version>& version, NodeType type) const {
    if (!version) return false;
    const auto rules = scanRules();
    const auto& maximum = rules->maxTestedVersonByNodeType();
    // Both bounds are inclusive: with a minimum of 2.0 and a maximum of 8.0, version 8.0 is tested
    // while 8.1 and 1.9 are not.
    if (auto bound = maximum.find(type); bound != maximum.end() && bound->second < *version) return false;
    const auto& minimum = rules->minTestedVersonByNodeType();
    if (auto bound = minimum.find(type); bound != minimum.end() && *version < bound->second) return false;
    return true;
}

// --- Fetch log.

void MatchingNodesFactory::didStartFetching(std::string_view kind, const MatchingNode& node) const {
    // Tested first, so that with logging off neither the URL nor the identifier is put together.
    if (!shouldLog_) return;
    const auto url = node.url();
    MatchingNodesFetchLog::didStartFetching(kind, MatchingNodesFetchLog::nodeIdentifier(url, node.location().path()), url);
}

void MatchingNodesFactory::didFinishFetching(const MatchingNode& node) const {
    if (!shouldLog_) return;
    // Worked out from the node again by the same rule as at the start; the two must stay alike for
    // the finish to name the entry that was opened.
    MatchingNodesFetchLog::didFinishFetching(MatchingNodesFetchLog::nodeIdentifier(node.url(), node.location().path()));
}

void MatchingNodesFactory::getLogs(std::function<void(std::vector<std::string>)> completion) {
    // The log belongs to the process, so the answer is not limited to one factory's fetches.
    MatchingNodesFetchLog::getLogs(std::move(completion));
}

}  // namespace quorin
