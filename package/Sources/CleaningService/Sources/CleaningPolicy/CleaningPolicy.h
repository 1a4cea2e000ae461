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
#include <vector>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class QNBaseNode;
class AppAgentsProvider;
class CleaningContext;
class CleaningItem;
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
    std::string identifier() const override { return "default"; }
    // Volume by volume (DefaultPolicyCleaning.cpp).
    std::optional<FileUrl> clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const override;
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<DefaultCleaningPolicy>> decode(archive::Decoder&);
};

class PhotosKitCleaningPolicy final : public CleaningPolicy {
public:
    static constexpr const char* kArchiveClassName = "PhotosKitCleaningPolicy";
    std::string identifier() const override { return "photosKit"; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<PhotosKitCleaningPolicy>> decode(archive::Decoder&);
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
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<ITunesCleaningPolicy>> decode(archive::Decoder& decoder);
};

class PhotosCleaningPolicy final : public MediaLibraryCleaningPolicy {
public:
    static constexpr const char* kArchiveClassName = "PhotosCleaningPolicy";
    PhotosCleaningPolicy(FileUrl urlOfLibrary, MediaLibraryInfoPtr mediaLibraryInfo)
        : MediaLibraryCleaningPolicy(std::move(urlOfLibrary), std::move(mediaLibraryInfo)) {}
    std::string identifier() const override { return "photos"; }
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
