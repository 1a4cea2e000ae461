#include "FileModel/Sources/Node/NodeLocation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <type_traits>

#include "FileModel/Sources/Archiving/DecodedLocationChecks.h"
#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "FileModel/Sources/Text/CaseFolding.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

namespace {

std::optional<std::string> extensionOf(std::string_view name) {
    // The path's extension: from the last "." of the name on, where a leading "." does not count
    // and "." and ".." have none; a lone "." at the end gives none either (nor has no name one).
    if (name == "/" || name == "." || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return caseFolded(name.substr(dot + 1));
}

using LocationComponentSpan = std::span<const std::string>;
using NameSpan = std::span<const std::string_view>;

// The names of a chain of entries from the top down: those of a folder put together earlier, then
// the ones walked below it.
class ChainNames {
public:
    ChainNames() = default;
    ChainNames(NameSpan above, NameSpan below) : above_(above), below_(below) {}

    class Iterator {
    public:
        Iterator(const ChainNames& names, std::size_t index) : names_(&names), index_(index) {}
        std::string_view operator*() const {
            const auto split = names_->above_.size();
            return index_ < split ? names_->above_[index_] : names_->below_[index_ - split];
        }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const ChainNames* names_;
        std::size_t index_;
    };

    std::size_t size() const { return above_.size() + below_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view front() const { return above_.empty() ? below_.front() : above_.front(); }
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    NameSpan above_;
    NameSpan below_;
};

// Hands a path joined as TZURLResolver::joinComponents joins components to a sink in pieces, so
// the same joining serves the path's text, its hash and a comparison with another text.
template <typename Sink>
class PathJoiner {
public:
    explicit PathJoiner(Sink& sink) : sink_(sink) {}

    // Components; `first` when the first of them is the path's first (only there does "/" stand
    // for the root).
    void appendComponents(LocationComponentSpan components, bool first) {
        for (std::size_t i = 0; i < components.size(); ++i) {
            if (components[i] == "/") {
                if (first && i == 0) pass("/");
                continue;
            }
            appendName(components[i]);
        }
    }

    void appendName(std::string_view name) {
        if (!empty_ && !endsWithSlash_) pass("/");
        pass(name);
    }

private:
    void pass(std::string_view piece) {
        if (piece.empty()) return;
        sink_(piece);
        empty_ = false;
        endsWithSlash_ = piece.back() == '/';
    }

    Sink& sink_;
    bool empty_ = true;
    bool endsWithSlash_ = false;
};

template <typename Sink>
void joinPath(LocationComponentSpan head, LocationComponentSpan middle, const ChainNames& names, Sink&& sink) {
    PathJoiner<std::remove_reference_t<Sink>> joiner(sink);
    joiner.appendComponents(head, true);
    joiner.appendComponents(middle, head.empty());
    for (std::string_view name : names) joiner.appendName(name);
}

// At least the length of the joined path: a deep path grown by appending would keep up to twice
// its length, and callers keep these texts (indexes, difference factors).
std::size_t joinedPathCapacity(LocationComponentSpan head, LocationComponentSpan middle, const ChainNames& names) {
    std::size_t capacity = 0;
    for (const auto& component : head) capacity += component.size() + 1;
    for (const auto& component : middle) capacity += component.size() + 1;
    for (std::string_view name : names) capacity += name.size() + 1;
    return capacity;
}

// The joined path written from `out` on, which has room for joinedPathCapacity() bytes; the end
// of what was written. A deep path is thousands of pieces, each appended to a string a check and a
// call of its own.
char* writeJoinedPath(LocationComponentSpan head, LocationComponentSpan middle, const ChainNames& names, char* out) {
    joinPath(head, middle, names, [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
    return out;
}

std::string joinedPath(LocationComponentSpan head, LocationComponentSpan middle, const ChainNames& names) {
    std::string path(joinedPathCapacity(head, middle, names), '\0');
    path.resize(static_cast<std::size_t>(writeJoinedPath(head, middle, names, path.data()) - path.data()));
    return path;
}

NodeLocation::Components joinedComponents(LocationComponentSpan head, LocationComponentSpan middle, const ChainNames& names) {
    NodeLocation::Components components;
    components.reserve(head.size() + middle.size() + names.size());
    components.insert(components.end(), head.begin(), head.end());
    components.insert(components.end(), middle.begin(), middle.end());
    for (std::string_view name : names) components.emplace_back(name);
    return components;
}

bool abbreviatedEndWithRelative(const NodeLocation::Components& abbreviated, const NodeLocation::Components& relative) {
    return relative.size() <= abbreviated.size() &&
           std::equal(relative.rbegin(), relative.rend(), abbreviated.rbegin());
}

const LocationComponentSpan kNoComponents;

}  // namespace

NodeLocation::NodeLocation(ScanLocationPtr scanLocation, Components relativePathComponents, Components abbreviatedPathComponents)
    : form_(std::in_place_type<OwnComponents>, std::move(scanLocation), nullptr) {
    auto lists = std::make_unique<ComponentLists>();
    lists->abbreviated = std::move(abbreviatedPathComponents);
    lists->relativeCount = static_cast<std::uint32_t>(relativePathComponents.size());
    if (!abbreviatedEndWithRelative(lists->abbreviated, relativePathComponents)) {
        lists->separateRelative = std::make_unique<const Components>(std::move(relativePathComponents));
    }
    std::get<OwnComponents>(form_).lists = std::move(lists);
}

NodeLocation::NodeLocation(Child, std::shared_ptr<const NodeLocation> folder, std::string_view name, bool isDirectory)
    : form_(std::in_place_type<Entry>, std::move(folder), name, isDirectory) {}

const ScanLocationPtr& NodeLocation::scanLocation() const {
    const Entry* own = entry();
    return std::get<OwnComponents>((own ? own->base : this)->form_).scanLocation;
}

std::span<const std::string> NodeLocation::ownAbbreviatedComponents() const {
    const auto* own = std::get_if<OwnComponents>(&form_);
    return own ? std::span<const std::string>(own->lists->abbreviated) : std::span<const std::string>();
}

std::span<const std::string> NodeLocation::ownRelativeComponents() const {
    const auto* own = std::get_if<OwnComponents>(&form_);
    if (!own) return {};
    const ComponentLists& lists = *own->lists;
    if (lists.separateRelative) return *lists.separateRelative;
    return std::span<const std::string>(lists.abbreviated).last(lists.relativeCount);
}

// Most paths are a few dozen folders deep at most: their names need no allocation. A deeper one
// starts from the folder whose names this thread put together last, when that folder is above it:
// the files of a folder, and its subfolders, ask for their paths one after another, and walking
// up a deep chain is a step per level through locations spread over the heap, for every path.
class NodeLocation::NameChain {
public:
    explicit NameChain(const NodeLocation& location, ChainEnd end = ChainEnd::ownComponents) {
        auto& recent = recentFolders()[static_cast<std::size_t>(end)];
        const NodeLocation* known = recent ? recent->folder.get() : nullptr;
        // Gathered from the bottom up, turned round once the top is known.
        std::size_t count = 0;
        const NodeLocation* at = &location;
        const Entry* entry = nullptr;
        for (; at != known && (entry = link(*at, end)); at = entry->folder.get()) {
            if (count == inlineNames_.size()) break;
            inlineNames_[count++] = entry->name.view();
        }
        if (at != known && !entry) {
            std::reverse(inlineNames_.begin(), inlineNames_.begin() + static_cast<std::ptrdiff_t>(count));
            base_ = at;
            names_ = ChainNames({}, NameSpan(inlineNames_.data(), count));
            return;
        }
        overflowNames_.assign(inlineNames_.begin(), inlineNames_.begin() + static_cast<std::ptrdiff_t>(count));
        for (; at != known && (entry = link(*at, end)); at = entry->folder.get()) overflowNames_.push_back(entry->name.view());
        std::reverse(overflowNames_.begin(), overflowNames_.end());
        if (at == known) {
            above_ = recent;
            base_ = above_->base;
            names_ = ChainNames(above_->names, overflowNames_);
        } else {
            base_ = at;
            names_ = ChainNames({}, overflowNames_);
        }
        // Deep enough to be worth remembering: the folder of this location, for its next entries.
        const Entry* own = location.entry();
        if (own && (!recent || recent->folder != own->folder)) {
            auto folder = std::make_shared<RecentFolder>();
            folder->folder = own->folder;
            folder->names.reserve(names_.size() - 1);
            for (std::string_view name : names_) folder->names.push_back(name);
            folder->names.pop_back();
            folder->base = base_;
            recent = std::move(folder);
        }
    }
    NameChain(const NameChain&) = delete;
    NameChain& operator=(const NameChain&) = delete;

    const NodeLocation& base() const { return *base_; }
    const ChainNames& names() const { return names_; }

private:
    // A folder's names from the chain's end down to it. The folder is held, so that no other
    // location takes its address, and with it the locations above it whose names these are. Never
    // changed once made: a chain that starts from it holds it while a later chain replaces it.
    struct RecentFolder {
        std::shared_ptr<const NodeLocation> folder;
        std::vector<std::string_view> names;
        const NodeLocation* base = nullptr;
    };
    // One for each ChainEnd.
    static std::array<std::shared_ptr<const RecentFolder>, 2>& recentFolders() {
        thread_local std::array<std::shared_ptr<const RecentFolder>, 2> folders;
        return folders;
    }

    // The entry that links `location` to its folder, unless the chain ends at it.
    static const Entry* link(const NodeLocation& location, ChainEnd end) {
        if (end == ChainEnd::keptURL && location.keptURL()) return nullptr;
        return location.entry();
    }

    std::array<std::string_view, 32> inlineNames_;
    std::vector<std::string_view> overflowNames_;
    std::shared_ptr<const RecentFolder> above_;
    ChainNames names_;
    const NodeLocation* base_ = nullptr;
};

std::optional<std::string_view> NodeLocation::firstPathComponent() const {
    const auto& scan = scanLocation()->pathComponents();
    if (!scan.empty()) return scan.front();
    const NameChain chain(*this);
    if (const auto relative = chain.base().ownRelativeComponents(); !relative.empty()) return relative.front();
    if (chain.names().empty()) return std::nullopt;
    return chain.names().front();
}

NodeLocation::Components NodeLocation::relativePathComponents() const {
    const NameChain chain(*this);
    return joinedComponents(kNoComponents, chain.base().ownRelativeComponents(), chain.names());
}

NodeLocation::Components NodeLocation::abbreviatedPathComponents() const {
    const NameChain chain(*this);
    return joinedComponents(kNoComponents, chain.base().ownAbbreviatedComponents(), chain.names());
}

NodeLocation::Components NodeLocation::pathComponents() const {
    const NameChain chain(*this);
    return joinedComponents(chain.base().scanLocation()->pathComponents(), chain.base().ownRelativeComponents(), chain.names());
}

std::string NodeLocation::path() const {
    const NameChain chain(*this);
    return joinedPath(chain.base().scanLocation()->pathComponents(), chain.base().ownRelativeComponents(), chain.names());
}

template <typename Sink>
void NodeLocation::writePath(Sink&& sink) const {
    const NameChain chain(*this);
    joinPath(chain.base().scanLocation()->pathComponents(), chain.base().ownRelativeComponents(), chain.names(), sink);
}

std::size_t NodeLocation::pathHash() const {
    // A path of the usual length is put together without an allocation.
    const NameChain chain(*this);
    const auto head = LocationComponentSpan(chain.base().scanLocation()->pathComponents());
    const auto middle = chain.base().ownRelativeComponents();
    const std::size_t capacity = joinedPathCapacity(head, middle, chain.names());
    std::array<char, 512> onStack;
    std::string onHeap;
    char* start = onStack.data();
    if (capacity > onStack.size()) {
        onHeap.resize(capacity);
        start = onHeap.data();
    }
    const char* end = writeJoinedPath(head, middle, chain.names(), start);
    return std::hash<std::string_view>()(std::string_view(start, static_cast<std::size_t>(end - start)));
}

bool NodeLocation::pathEquals(std::string_view path) const {
    bool equal = true;
    writePath([&](std::string_view piece) {
        equal = equal && path.starts_with(piece);
        if (equal) path.remove_prefix(piece.size());
    });
    return equal && path.empty();
}

std::string NodeLocation::abbreviatedPath() const {
    const NameChain chain(*this);
    return joinedPath(kNoComponents, chain.base().ownAbbreviatedComponents(), chain.names());
}

std::string_view NodeLocation::relativeName() const {
    static constexpr std::string_view kNone = "<none>";
    if (const Entry* own = entry()) return own->name.view();
    if (const auto relative = ownRelativeComponents(); !relative.empty()) return relative.back();
    if (!scanLocation()->pathComponents().empty()) return scanLocation()->pathComponents().back();
    return kNone;
}

std::string NodeLocation::relativePath() const {
    const NameChain chain(*this);
    return joinedPath(kNoComponents, chain.base().ownRelativeComponents(), chain.names());
}

std::optional<std::string> NodeLocation::pathExtension() const {
    if (const Entry* own = entry()) return extensionOf(own->name.view());
    if (const auto relative = ownRelativeComponents(); !relative.empty()) return extensionOf(relative.back());
    const auto& scan = scanLocation()->pathComponents();
    return extensionOf(scan.empty() ? std::string_view() : std::string_view(scan.back()));
}

bool NodeLocation::entryShortcutHolds(const std::shared_ptr<const NodeLocation>& folder, std::string_view name) {
    // Normalising the folder's absolute path and the name joined gives the folder's normal
    // components and the name: a plain name adds one component and removes none.
    if (!folder || !isPlainName(name) || name.size() > EntryName::kMaxSize) return false;
    const auto first = folder->firstPathComponent();
    return first && *first == "/";
}

bool NodeLocation::walkedChildShortcutHolds(const std::shared_ptr<const NodeLocation>& folder, std::string_view name) {
    // A folder that is an entry itself has a URL: one was given, or its own folder has one.
    if (folder && !folder->entry() && !folder->url()) return false;
    return entryShortcutHolds(folder, name);
}

std::shared_ptr<NodeLocation> NodeLocation::makeEntry(const std::shared_ptr<const NodeLocation>& folder, std::string_view name,
                                                      bool isDirectory) {
    if (!entryShortcutHolds(folder, name)) return nullptr;
    return std::make_shared<NodeLocation>(Child{}, folder, name, isDirectory);
}

std::shared_ptr<NodeLocation> NodeLocation::makeChild(const std::shared_ptr<const NodeLocation>& folder, std::string_view name,
                                                      FileUrl&& url) {
    if (url.empty()) return nullptr;
    auto location = makeEntry(folder, name, url.hasDirectoryPath());
    if (location) location->setURL(std::move(url));
    return location;
}

std::shared_ptr<NodeLocation> NodeLocation::makeWalkedChild(const std::shared_ptr<const NodeLocation>& folder,
                                                            std::string_view name, bool isDirectory) {
    if (!walkedChildShortcutHolds(folder, name)) return nullptr;
    return std::make_shared<NodeLocation>(Child{}, folder, name, isDirectory);
}

std::shared_ptr<NodeLocation> NodeLocation::make(ScanLocationPtr scanLocation, std::string_view path,
                                                 Components abbreviatedPathComponents, const TZURLResolver* resolver) {
    if (!scanLocation) return nullptr;
    const TZURLResolver& expander = resolver ? *resolver : *TZURLResolver::shared();
    auto relative = TZURLResolver::abbreviateComponents(normalizedPathComponents(path, &expander),
                                                        normalizedPathComponents(TZURLResolver::joinComponents(
                                                                                     scanLocation->pathComponents()),
                                                                                 &expander));
    if (!relative) return nullptr;
    return std::make_shared<NodeLocation>(std::move(scanLocation), std::move(*relative), std::move(abbreviatedPathComponents));
}

std::shared_ptr<NodeLocation> NodeLocation::make(ScanLocationPtr scanLocation, const FileUrl& url,
                                                 Components abbreviatedPathComponents, const TZURLResolver* resolver) {
    if (url.empty()) return nullptr;
    auto location = make(std::move(scanLocation), std::string_view(url.native()), std::move(abbreviatedPathComponents),
                         resolver);
    if (location) location->setURL(url.filePathUrlWithCopyingCustomProperties());
    return location;
}

std::optional<FileUrl> NodeLocation::withSecureAccess(FileUrl url) const {
    if (!url.secureAccessURL() && scanLocation()->url()) url.setSecureAccessURL(scanLocation()->url());
    return url;
}

const std::optional<FileUrl>* NodeLocation::keptURL() const {
    const KeptURLs* urls = urls_.peek();
    return urls ? urls->url.peek() : nullptr;
}

std::optional<FileUrl> NodeLocation::url() const {
    if (const auto* kept = keptURL()) return *kept;
    if (entry()) return joinedURL();
    return keptURLs().url.get([this]() -> std::optional<FileUrl> {
        if (auto joined = path(); !joined.empty()) return withSecureAccess(FileUrl(std::filesystem::path(std::move(joined)), false));
        return std::nullopt;
    });
}

std::optional<FileUrl> NodeLocation::joinedURL() const {
    const NameChain chain(*this, ChainEnd::keptURL);
    const auto folderURL = chain.base().url();
    if (!folderURL) return std::nullopt;
    // Joined as std::filesystem::path joins a name to a folder's path: what a walk names the entry.
    const std::string& folderText = folderURL->native();
    std::string text(folderText.size() + joinedPathCapacity(kNoComponents, kNoComponents, chain.names()), '\0');
    std::memcpy(text.data(), folderText.data(), folderText.size());
    char* out = text.data() + folderText.size();
    for (std::string_view name : chain.names()) {
        if (out != text.data() && out[-1] != '/') *out++ = '/';
        std::memcpy(out, name.data(), name.size());
        out += name.size();
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return withSecureAccess(FileUrl::fromNative(std::move(text), entry()->name.flag()));
}

void NodeLocation::setURL(std::optional<FileUrl> url) {
    urls_.get(noKeptURLs).url.set(url ? withSecureAccess(std::move(*url)) : std::nullopt);
}

std::optional<FileUrl> NodeLocation::bookmarkedURL() const {
    return keptURLs().bookmarkedURL.get([this]() -> std::optional<FileUrl> {
        if (auto location = url()) return location->bookmarkedURL();
        return std::nullopt;
    });
}

std::size_t NodeLocation::hash() const {
    return scanLocation()->hash() ^ (std::hash<std::string>()(abbreviatedPath()) * 31);
}

bool operator==(const NodeLocation& a, const NodeLocation& b) {
    return *a.scanLocation() == *b.scanLocation() && a.abbreviatedPath() == b.abbreviatedPath();
}

Result<void> NodeLocation::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, scanLocation(), kScanLocationKey);
    encodeStringArray(encoder, relativePathComponents(), kRelativePathComponentsKey);
    encodeStringArray(encoder, abbreviatedPathComponents(), kAbbreviatedPathComponentsKey);
    return {};
}

Result<std::shared_ptr<NodeLocation>> NodeLocation::decode(archive::Decoder& decoder) {
    auto scanLocation = tzDecodeObject<ScanLocation>(decoder, kScanLocationKey);
    if (!scanLocation.ok()) return scanLocation.error();
    auto relative = decodeStringArray(decoder, kRelativePathComponentsKey);
    if (!relative.ok()) return relative.error();
    auto abbreviated = decodeStringArray(decoder, kAbbreviatedPathComponentsKey);
    if (!abbreviated.ok()) return abbreviated.error();
    if (auto checked = checkDecodedNodeLocation(*relative, *abbreviated); !checked.ok()) return checked.error();
    return std::make_shared<NodeLocation>(std::move(*scanLocation), std::move(*relative), std::move(*abbreviated));
}

}  // namespace quorin
