#pragma once
// Where a node lies: its scan location, its path components below it, and the components of its
// abbreviated path ("~" for the home folder). Archived as "NodeLocation" with "scanLocation",
// "relativePathComponents" and "abbreviatedPathComponents" (all three required); nothing derived
// is archived. Decoding fails for components that could name another file than the stored one
// (checkDecodedNodeLocation): a relative component that is not a plain name, or abbreviated
// components that do not end with the relative ones.
//
// A location made below a folder (makeChild, makeWalkedChild) keeps a link to the folder's location
// and its own name, nothing else of its path: the path and every text derived from it are put
// together when asked for, so memory does not grow with the depth of a folder. A location made from
// components keeps them once: the abbreviated ones, which end with the relative ones wherever a
// location comes from (a separate relative list only when they do not). The URL carries the scan
// location's URL as its secure-access URL. A walked child's URL is put together from its folder's on
// every read and never kept: a walk's entries are most of a scan's locations, and a kept URL (its
// text, its property record and the holder) costs about 190 bytes, more than the location itself
// (scanning 100,000 files, the peak heap was 216 MB with them kept, 198 MB without). So
// the temporary properties set on one read's URL are not those of the next. Any other location keeps
// its URL, given or worked out on first read, and its bookmarked URL, so a location may be read
// from several threads. Setting the URL is part of making a location and must happen before it is
// shared.
//
// Equality: equal scan locations and equal abbreviated paths (relative components and URLs take
// no part); the hash combines the same two, so it agrees with equality.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "FileModel/Sources/Node/EntryName.h"
#include "FileModel/Sources/Node/LazyNodeValue.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class TZURLResolver;

class NodeLocation final : public archive::Codable {
public:
    using Components = std::vector<std::string>;
    static constexpr const char* kArchiveClassName = "NodeLocation";
    static constexpr const char* kScanLocationKey = "scanLocation";
    static constexpr const char* kRelativePathComponentsKey = "relativePathComponents";
    static constexpr const char* kAbbreviatedPathComponentsKey = "abbreviatedPathComponents";

    NodeLocation(ScanLocationPtr scanLocation, Components relativePathComponents, Components abbreviatedPathComponents);

    // The location of an item given by path: none when the path, after "~" expansion (with
    // `resolver`, the shared one when none is given) and lexical normalisation, does not lie in the
    // scan location, compared by whole components.
    static std::shared_ptr<NodeLocation> make(ScanLocationPtr scanLocation, std::string_view path,
                                              Components abbreviatedPathComponents,
                                              const TZURLResolver* resolver = nullptr);
    // The same for a URL (none for an empty one); the URL itself becomes `url()`, given the scan
    // location's URL as its secure-access URL unless it carries one (a copy is changed, never the
    // caller's).
    static std::shared_ptr<NodeLocation> make(ScanLocationPtr scanLocation, const FileUrl& url,
                                              Components abbreviatedPathComponents,
                                              const TZURLResolver* resolver = nullptr);
    // The location of the entry `name` of the folder at `folder`, with `url` (the URL of the folder's
    // path and the name) as its URL, taken over as it is, and the folder's abbreviated components
    // followed by the name as its own. It is the location make() gives for that URL in the folder's
    // scan location, linked to the folder's location instead of splitting and normalising the
    // whole path again. None, with `url` untouched, when that shortcut does not hold: no folder,
    // the folder's path is not absolute, or the name is empty, "." or "..", or holds a "/" (make()
    // is the way for those).
    static std::shared_ptr<NodeLocation> makeChild(const std::shared_ptr<const NodeLocation>& folder, std::string_view name,
                                                   FileUrl&& url);
    // The same location for a walk that names each entry by its folder's URL and the entry's name:
    // its URL is the folder's URL's text, a "/" unless that text ends with one, and the name, marked
    // as a folder when `isDirectory`; it is the URL makeChild() would keep for that URL, but not
    // kept. None on makeChild()'s conditions, or when the folder has no URL.
    static std::shared_ptr<NodeLocation> makeWalkedChild(const std::shared_ptr<const NodeLocation>& folder,
                                                         std::string_view name, bool isDirectory);
    // The walked child of makeWalkedChild() and a `Companion` made from `args`, in one heap block
    // with one count: a walk makes a record beside each entry's location (its attributes), and
    // a block and a count apiece cost every entry sixteen bytes more (scanning 100,000 files,
    // the heap in use at the end was 68.7 MiB with them apart, 67.2 MiB together). Either pointer
    // keeps both alive (the companion lives as long as the location is shared: a folder's lives
    // on in its entries' locations). None on makeWalkedChild()'s conditions.
    template <typename Companion>
    struct WithCompanion {
        std::shared_ptr<NodeLocation> location;
        std::shared_ptr<Companion> companion;
    };
    template <typename Companion, typename... Args>
    static std::optional<WithCompanion<Companion>> makeWalkedChildWith(const std::shared_ptr<const NodeLocation>& folder,
                                                                       std::string_view name, bool isDirectory,
                                                                       Args&&... args);

    // An entry's is its folder's: the location made from components its chain of folders ends at
    // keeps it for all of them.
    const ScanLocationPtr& scanLocation() const;
    Components relativePathComponents() const;
    Components abbreviatedPathComponents() const;

    // The scan location's components followed by the relative ones, and their joined path.
    Components pathComponents() const;
    std::string path() const;
    // The std::hash of path(), taken without an allocation for a path of usual length, and whether
    // path() is `path`, taken without putting the path together.
    std::size_t pathHash() const;
    bool pathEquals(std::string_view path) const;
    std::string abbreviatedPath() const;
    // The last relative component; else the scan location's last component; else "<none>". Its
    // bytes live as long as the location.
    std::string_view relativeName() const;
    // The relative components joined by "/"; "" for the scan location itself.
    std::string relativePath() const;
    // The extension of the path in the one case folding (caseFolded) the ignored extensions of the
    // preferences are kept in; none when it has none (".profile" has none).
    std::optional<std::string> pathExtension() const;

    // A file URL of the path (none when there is no path); the one given or set, when there is one.
    std::optional<FileUrl> url() const;
    void setURL(std::optional<FileUrl> url);
    // The bookmarked form of url(); none without one.
    std::optional<FileUrl> bookmarkedURL() const;

    std::size_t hash() const;
    friend bool operator==(const NodeLocation& a, const NodeLocation& b);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<NodeLocation>> decode(archive::Decoder& decoder);

    struct Child {
    private:
        friend class NodeLocation;
        Child() = default;
    };
    // The entry `name` of `folder`. Only this class can make the tag, so only makeEntry() calls it,
    // after checking that the shortcut holds; public so that one allocation holds it and its count.
    NodeLocation(Child, std::shared_ptr<const NodeLocation> folder, std::string_view name, bool isDirectory);

private:
    // Made below a folder: the folder's location, the entry's name with the folder mark of a URL
    // put together from the folder's, and the location made from components that the chain of
    // folders ends at (kept alive by that chain). The scan location is asked of every entry many
    // times in a scan, and finding that end by walking the folders cost a deep entry a step per
    // level each time.
    struct Entry {
        Entry(std::shared_ptr<const NodeLocation> folder, std::string_view name, bool isDirectory)
            : folder(std::move(folder)), name(name, isDirectory) {
            const Entry* folderEntry = this->folder->entry();
            base = folderEntry ? folderEntry->base : this->folder.get();
        }
        std::shared_ptr<const NodeLocation> folder;
        EntryName name;
        const NodeLocation* base = nullptr;
    };
    // The component lists of a location made from components: the abbreviated components; the
    // relative ones are the last relativeCount of them or, when the abbreviated ones do not end
    // with them, a list of their own.
    struct ComponentLists {
        Components abbreviated;
        std::unique_ptr<const Components> separateRelative;
        std::uint32_t relativeCount = 0;
    };
    // Made from components: the scan location, and the lists out of line (few locations are made
    // so, and the entries of a walk need none of it).
    struct OwnComponents {
        ScanLocationPtr scanLocation;
        std::unique_ptr<const ComponentLists> lists;
    };
    // The URLs a location keeps, made together on the first that is kept: a walked entry keeps
    // none, unless its bookmarked URL is asked for.
    struct KeptURLs {
        LazyNodeValue<std::optional<FileUrl>> url;
        LazyNodeValue<std::optional<FileUrl>> bookmarkedURL;
    };

    // Where a chain of entries ends: at a location made from components, or already there at one
    // whose URL is kept.
    enum class ChainEnd { ownComponents, keptURL };
    // The nearest location, this one or a folder above, where the chain ends, and the names of the
    // entries from below it down to this one, in that order.
    class NameChain;
    const Entry* entry() const { return std::get_if<Entry>(&form_); }
    // Whether makeEntry() and makeWalkedChild() hold for the entry `name` of `folder`.
    static bool entryShortcutHolds(const std::shared_ptr<const NodeLocation>& folder, std::string_view name);
    static bool walkedChildShortcutHolds(const std::shared_ptr<const NodeLocation>& folder, std::string_view name);
    // The entry `name` of `folder` when the shortcut holds, without a URL.
    static std::shared_ptr<NodeLocation> makeEntry(const std::shared_ptr<const NodeLocation>& folder, std::string_view name,
                                                   bool isDirectory);
    // A walked child's URL: the URL kept at the chain's end and the names below it.
    std::optional<FileUrl> joinedURL() const;
    std::optional<std::string_view> firstPathComponent() const;
    // The path's text handed to `sink` in pieces.
    template <typename Sink>
    void writePath(Sink&& sink) const;
    // The components this location was made from (none for one made below a folder).
    std::span<const std::string> ownRelativeComponents() const;
    std::span<const std::string> ownAbbreviatedComponents() const;
    // The URL kept, when there is one; never works one out.
    const std::optional<FileUrl>* keptURL() const;
    const KeptURLs& keptURLs() const { return urls_.get(noKeptURLs); }
    static KeptURLs noKeptURLs() { return {}; }

    std::optional<FileUrl> withSecureAccess(FileUrl url) const;

    // One form or the other, never both: most locations of a walk are entries, and a decoded one
    // has only its components.
    std::variant<Entry, OwnComponents> form_;
    LazyNodeValue<KeptURLs> urls_;
};

using NodeLocationPtr = std::shared_ptr<const NodeLocation>;

template <typename Companion, typename... Args>
std::optional<NodeLocation::WithCompanion<Companion>> NodeLocation::makeWalkedChildWith(
    const std::shared_ptr<const NodeLocation>& folder, std::string_view name, bool isDirectory, Args&&... args) {
    if (!walkedChildShortcutHolds(folder, name)) return std::nullopt;
    struct Block {
        Block(const std::shared_ptr<const NodeLocation>& folder, std::string_view name, bool isDirectory, Args&&... args)
            : location(Child{}, folder, name, isDirectory), companion(std::forward<Args>(args)...) {}
        NodeLocation location;
        Companion companion;
    };
    auto block = std::make_shared<Block>(folder, name, isDirectory, std::forward<Args>(args)...);
    return WithCompanion<Companion>{std::shared_ptr<NodeLocation>(block, &block->location),
                                    std::shared_ptr<Companion>(block, &block->companion)};
}

// The read-only location questions that stored nodes and the matching engine's nodes both answer.
// Each answer is virtual: a kind of node may answer from other facts than its own location.
class NodeLocationProxy {
public:
    virtual ~NodeLocationProxy() = default;
    virtual const NodeLocation& location() const = 0;

    virtual const ScanLocationPtr& scanLocation() const { return location().scanLocation(); }
    virtual std::optional<FileUrl> url() const { return location().url(); }
    virtual std::string_view relativeName() const { return location().relativeName(); }
    virtual std::string relativePath() const { return location().relativePath(); }
    virtual NodeLocation::Components relativePathComponents() const { return location().relativePathComponents(); }
    virtual std::string path() const { return location().path(); }
    virtual NodeLocation::Components pathComponents() const { return location().pathComponents(); }
    virtual std::optional<std::string> pathExtension() const { return location().pathExtension(); }
};

}  // namespace quorin

template <>
struct std::hash<quorin::NodeLocation> {
    std::size_t operator()(const quorin::NodeLocation& location) const noexcept { return location.hash(); }
};
