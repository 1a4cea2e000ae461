#pragma once
// How the copies of one source are removed and put back: the default policy for plain files, the
// Music/iTunes policy and the two Photos policies for library items. A policy is an immutable value
// archived inside the session that used it; the cleaning task groups its items by equal policies.
//
// | class                        | identifier  | archived keys                      | equal when                         |
// | DefaultCleaningPolicy        | "default"   | none                               | the other is default too           |
// | ITunesCleaningPolicy         | "iTunes"    | "urlOfLibrary", "mediaLibraryInfo" | same identifier and library URL    |
// | PhotosCleaningPolicy         | "photos"    | "urlOfLibrary", "mediaLibraryInfo" | same identifier and library URL    |
// | PhotosKitCleaningPolicy      | "photosKit" | none                               | the other is photosKit too         |
//
// MediaLibraryCleaningPolicy is the base of the two library policies; both library keys are
// required when decoding. The hash follows equality. shouldFakeRemove: a Music/iTunes library
// that is not the application's current one can only be pretended to be cleaned.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <optional>
#include <set>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/PhotoAssetLibrary.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"

namespace quorin {

class QNBaseNode;
class AppAgentsProvider;
class CleaningContext;
class CleaningItem;
class QNPhotosApplicationAgent;
class RevertingItem;

class CleaningPolicy : public archive::Codable {
public:
    virtual std::string identifier() const = 0;
    virtual bool shouldFakeRemove() const { return false; }

    // Cleans one group, items in the order given: for each item it touches it sends
    // reportOfCleaningItem, then saveCleaningResultsForItem. Gives a volume whose cleaning option
    // the user must change, or none. A policy whose cleaning cannot be done here fails every item
    // it may go on with (undefined) and reports each.
    virtual std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const;
    // Before clean() or put back, and after, with the same arguments.
    virtual void prepare(CleaningContext&, AppAgentsProvider*, AppAgentAction) const {}
    virtual void tearDown(CleaningContext&, AppAgentsProvider*, AppAgentAction) const {}
    // Puts one item back under the context's session: its note's actions undone last first. In a
    // real session an item with an action that cannot be undone fails whole (revertIsImpossible)
    // and nothing is undone. A failure leaves the item failed; the actions before the failing one
    // stay in effect (the item's actionsInEffect()).
    void revertItem(RevertingItem& item, CleaningContext& context) const;
    virtual bool isEqual(const CleaningPolicy& other) const { return identifier() == other.identifier(); }
    virtual std::size_t hash() const { return std::hash<std::string>()(identifier()); }
    virtual std::string description() const { return identifier(); }
    Result<void> encode(archive::Encoder&) const override { return {}; }

    // The archive names of every policy class: what a session's "policy" admits.
    static const archive::AllowedClasses& classNames();
};

using CleaningPolicyPtr = std::shared_ptr<const CleaningPolicy>;

struct CleaningPolicyHash {
    std::size_t operator()(const CleaningPolicyPtr& policy) const { return policy ? policy->hash() : 0; }
};
struct CleaningPolicyEqual {
    bool operator()(const CleaningPolicyPtr& a, const CleaningPolicyPtr& b) const {
        return a == b || (a && b && a->isEqual(*b));
    }
};

class DefaultCleaningPolicy final : public CleaningPolicy {
public:
    static constexpr const char* kArchiveClassName = "DefaultCleaningPolicy";
    // Items of one volume that go to the Trash are worked through in runs of this many: the files
    // of a run are moved, made durable together (with the next run's preparation), and only then
    // is each saved. Any other option saves each item as soon as it is done. A task may be given
    // shorter runs (CleaningTaskOptions), so tests reach a run's end with a few items.
    static constexpr std::size_t kItemsPerDurableRun = 512;
    std::string identifier() const override { return "default"; }
    // Volume by volume (DefaultPolicyCleaning.cpp).
    std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const override;
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<DefaultCleaningPolicy>> decode(archive::Decoder&);
};

// Deletes Photos items through the photo library of the system. This system has none: the policy
// comes back with stored sessions (without a library, and each item it is given fails) and works
// in tests over an asset library of their own.
//
// A clean exports the items' image data first when the rules move copies into a folder, and only
// what was written out is then deleted. Each export goes under a free name in the folder, made
// from the last component of the item's relativeName (PhotoExportFile.h), never over a file
// already there. A fake-removal session only records what would have been done.
class PhotosKitCleaningPolicy final : public CleaningPolicy, public LoggingObject {
public:
    static constexpr const char* kArchiveClassName = "PhotosKitCleaningPolicy";
    explicit PhotosKitCleaningPolicy(std::shared_ptr<PhotoAssetLibrary> assets = nullptr) : assets_(std::move(assets)) {}
    std::string identifier() const override { return "photosKit"; }
    std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const override;
    // The Photos identifiers whose image data was written into the folder.
    std::set<std::string> exportAssets(const std::vector<std::shared_ptr<CleaningItem>>& items, const FileUrl& folder) const;
    // Calls `completion` once, before returning, with the identifiers that count as deleted: all
    // of them when the library deleted what it found, none when it refused.
    void deleteAssets(const std::set<std::string>& identifiers, const std::function<void(std::set<std::string>)>& completion) const;
    std::string archiveClassName() const override { return kArchiveClassName; }
    std::string logAuthor() const override { return "PhotosKitCleaningPolicy"; }
    static Result<std::shared_ptr<PhotosKitCleaningPolicy>> decode(archive::Decoder&);

private:
    std::shared_ptr<PhotoAssetLibrary> assets_;
};

class MediaLibraryCleaningPolicy : public CleaningPolicy {
public:
    static constexpr const char* kURLOfLibraryKey = "urlOfLibrary";
    static constexpr const char* kMediaLibraryInfoKey = "mediaLibraryInfo";

    const FileUrl& urlOfLibrary() const { return urlOfLibrary_; }
    const MediaLibraryInfoPtr& mediaLibraryInfo() const { return mediaLibraryInfo_; }

    bool isEqual(const CleaningPolicy& other) const override;
    std::size_t hash() const override;
    std::string description() const override { return identifier() + " " + urlOfLibrary_.path().string(); }
    Result<void> encode(archive::Encoder& encoder) const override;

protected:
    MediaLibraryCleaningPolicy(FileUrl urlOfLibrary, MediaLibraryInfoPtr mediaLibraryInfo)
        : urlOfLibrary_(std::move(urlOfLibrary)), mediaLibraryInfo_(std::move(mediaLibraryInfo)) {}
    template <typename Policy>
    static Result<std::shared_ptr<Policy>> decodeLibrary(archive::Decoder& decoder);

private:
    FileUrl urlOfLibrary_;
    MediaLibraryInfoPtr mediaLibraryInfo_;
};

class ITunesCleaningPolicy final : public MediaLibraryCleaningPolicy {
public:
    static constexpr const char* kArchiveClassName = "ITunesCleaningPolicy";
    ITunesCleaningPolicy(FileUrl urlOfLibrary, MediaLibraryInfoPtr mediaLibraryInfo)
        : MediaLibraryCleaningPolicy(std::move(urlOfLibrary), std::move(mediaLibraryInfo)) {}
    std::string identifier() const override { return "iTunes"; }
    // True unless the info says this is the application's current library.
    bool shouldFakeRemove() const override;
    // Item by item while the context allows: the track leaves the library through the context's
    // agent, then a file inside the library folder is removed by the cleaning option (a failure
    // there puts the track back). A file outside the library folder stays.
    std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const override;
    // The context's Music/iTunes agent for this library, waited for; none when it cannot be had.
    void prepare(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const override;
    // Hands the agent prepare() received back to the provider and drops it from the context.
    void tearDown(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const override;
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<ITunesCleaningPolicy>> decode(archive::Decoder& decoder);
};

class PhotosCleaningPolicy final : public MediaLibraryCleaningPolicy {
public:
    static constexpr const char* kArchiveClassName = "PhotosCleaningPolicy";
    PhotosCleaningPolicy(FileUrl urlOfLibrary, MediaLibraryInfoPtr mediaLibraryInfo)
        : MediaLibraryCleaningPolicy(std::move(urlOfLibrary), std::move(mediaLibraryInfo)) {}
    std::string identifier() const override { return "photos"; }
    // Hands every Photos item to the Photos application's album "Quorin Duplicates" (exported to
    // the rules' folder too, when they move copies into one) and waits for its answer in slices,
    // stopping when the context no longer allows; an item the application did not report as added
    // fails as undefined. Without an agent every item fails (unableToGetPhotosAgent). A
    // fake-removal session only records what would have been done.
    std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const override;
    // The identifiers the application reports as added; what it reports after the wait ended is
    // kept by no one.
    std::set<std::string> addItems(const std::vector<std::shared_ptr<CleaningItem>>& items, const std::string& albumName,
                                   const std::optional<FileUrl>& exportFolder, QNPhotosApplicationAgent& agent,
                                   CleaningContext& context) const;
    // As the Music/iTunes policy's, with the Photos agent.
    void prepare(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const override;
    void tearDown(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const override;
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<PhotosCleaningPolicy>> decode(archive::Decoder& decoder);
};

// Whether Photos items are removed through the Photos application instead of the photo framework;
// the closure is asked each time, so a changed preference counts at the next clean. There is no
// photo framework on Linux: Photos items always take the application road, and the holder is kept
// for the service's callers, who pass it on unchanged.
class FallbackCleaningPolicyHolder {
public:
    using Decision = std::function<bool()>;
    explicit FallbackCleaningPolicyHolder(Decision shouldFallbackToPhotosAppPolicy)
        : shouldFallbackToPhotosAppPolicy_(std::move(shouldFallbackToPhotosAppPolicy)) {}
    const Decision& shouldFallbackToPhotosAppPolicy() const { return shouldFallbackToPhotosAppPolicy_; }
    void setShouldFallbackToPhotosAppPolicy(Decision decision) { shouldFallbackToPhotosAppPolicy_ = std::move(decision); }

private:
    Decision shouldFallbackToPhotosAppPolicy_;
};

// The policy that removes a node: the default one for plain nodes; for a Music/iTunes track or a
// Photos item, its library's policy when the library node has a URL and a library info, else none
// (the item is not cleaned).
CleaningPolicyPtr cleaningPolicy(const QNBaseNode& node);

}  // namespace quorin
