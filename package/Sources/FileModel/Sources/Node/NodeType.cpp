/*
 * Decides which kind of item a file or folder is, and holds the fixed facts, names, extensions and
 * type identifiers for each kind. Detection first drops the kinds that the item's file system
 * facts rule out, then looks for a kind that lists its extension, then for one whose identifiers
 * its type conforms to, and falls back to other. In both steps the order of one shared list of
 * kinds settles ties. The tables are constants and the extension index is built from them on first
 * use, so detection keeps no state between calls. The raw names are also the JSON form of a kind.
 */
#include "FileModel/Sources/Node/NodeType.h"

#include <bitset>
#include <unordered_map>

#include "Tools/Sources/TypeConformanceCache.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

namespace ids = types::identifiers;

// The answers for one kind. A row's position is its key, so a new kind needs its row at the place
// of its Case value. A misplaced row still compiles, but gives that kind another one's flags and
// raw name.
struct KindTraits {
    // Written out by exportJSON and matched by importJSON, so changing one makes JSON exported
    // earlier fail to import.
    std::string_view rawValue;
    bool isBundle;
    bool isMediaItem;
    bool isMediaLibrary;
    bool isEnumerationAllowed;
    bool allowsReplacementWithHardLinks;
};

// Indexed by NodeType::Case.
constexpr std::array<KindTraits, NodeType::kCount> kTraits{{
    {"Archive", false, false, false, true, true},
    {"Document", false, false, false, true, true},
    {"MacApplication", true, false, false, false, false},
    {"MobileApplication", false, false, false, true, false},
    {"Audio", false, true, false, true, true},
    {"Image", false, true, false, true, true},
    {"Video", false, true, false, true, true},
    {"ApertureLibrary", true, false, true, true, false},
    {"IPhotoLibrary", true, false, true, true, false},
    {"ITunesLibrary", false, false, true, true, false},
    {"PhotosLibrary", true, false, true, true, false},
    {"Other", false, false, false, true, true},
}};

// Extensions are matched exactly, so entries have to be in the same lower case as the extension
// handed to detection. These lists need not be complete: "pdf" is in none of them, and such a file
// becomes a document through its type identifier instead.
constexpr std::string_view kArchiveExtensions[] = {"pkg", "iso",  "dmg",   "ccd",    "rar", "7z",
                                                   "arc", "bz",   "bz2",   "bzip",   "bzip2", "gz",
                                                   "gzi", "gzip", "tar",   "taz",    "zip", "zz"};
constexpr std::string_view kDocumentExtensions[] = {"odt", "djvu", "docset", "eml", "xhtml"};
constexpr std::string_view kMacApplicationExtensions[] = {"app"};
constexpr std::string_view kMobileApplicationExtensions[] = {"ipa"};
constexpr std::string_view kAudioExtensions[] = {"ogg", "flac", "aac", "mmf"};
constexpr std::string_view kImageExtensions[] = {"dib", "rle", "pcx", "tpic", "jfif", "eps", "cgm"};
constexpr std::string_view kVideoExtensions[] = {"rmvb", "mkv", "vob", "swf", "screenflow",
                                                 "rcproject", "webm", "mov", "divx", "fla"};
constexpr std::string_view kApertureLibraryExtensions[] = {"aplibrary", "approject"};

// Identifiers are tested by conformance, not equality, so one broad family also covers the more
// specific types that conform to it.
constexpr std::string_view kArchiveIdentifiers[] = {ids::archive, ids::diskImage};
constexpr std::string_view kDocumentIdentifiers[] = {ids::text,
                                                     ids::pdf,
                                                     ids::compositeContent,
                                                     ids::html,
                                                     "public.presentation",
                                                     "com.microsoft.word.doc",
                                                     "com.microsoft.excel.xls",
                                                     "com.apple.iwork.pages.pages",
                                                     "com.apple.iwork.numbers.numbers",
                                                     "com.apple.iwork.keynote.key"};
constexpr std::string_view kMacApplicationIdentifiers[] = {ids::applicationBundle};
constexpr std::string_view kMobileApplicationIdentifiers[] = {"com.apple.itunes.ipa", "com.apple.music.ipa"};
constexpr std::string_view kAudioIdentifiers[] = {ids::audio, "public.ogg", "public.flac", "public.aac", "public.mmf"};
constexpr std::string_view kImageIdentifiers[] = {ids::image,   "public.dib",  "public.rle", "public.pcx",
                                                  "public.tpic", "public.jfif", "public.eps", "public.cgm"};
constexpr std::string_view kVideoIdentifiers[] = {ids::movie, "public.rmvb", "public.mkv", "public.vob", "public.swf"};
constexpr std::string_view kApertureLibraryIdentifiers[] = {ids::apertureLibrary};
constexpr std::string_view kIPhotoLibraryIdentifiers[] = {ids::iPhotoLibrary, ids::migratedPhotoLibrary};
constexpr std::string_view kPhotosLibraryIdentifiers[] = {ids::photosLibrary};

// Types that are kept from being documents although they may conform to a document family, as JSON
// and XML do to text. Only the document kind is affected.
constexpr std::string_view kDocumentExclusions[] = {ids::json, ids::xml, ids::propertyList, ids::xmlPropertyList,
                                                    ids::binaryPropertyList};

// The order is the priority of detection: candidates are collected in this order and the first
// match wins. A type that conforms to both an image and a document family is therefore an image. A
// kind left out here could not be detected, and its extensions would be missing from the index.
constexpr std::array<NodeType, NodeType::kCount> kAllTypes{
    NodeType::audio,         NodeType::image,         NodeType::video,         NodeType::macApplication,
    NodeType::mobileApplication, NodeType::document,  NodeType::apertureLibrary, NodeType::iPhotoLibrary,
    NodeType::iTunesLibrary, NodeType::photosLibrary, NodeType::archive,       NodeType::other};

using KindSet = std::bitset<NodeType::kCount>;

struct StringViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

// Every extension of the tables to the kinds that list it, so that the extension step costs one
// lookup however many candidates there are.
class ExtensionIndex {
public:
    ExtensionIndex() {
        for (NodeType type : kAllTypes) {
            // An extension listed by several kinds gets a bit for each, and detection picks among
            // them by priority. The keys are views of string literals, which outlive the map; text
            // built at run time could not be used as a key this way.
            for (auto extension : NodeType::pathExtensions(type)) kinds_[extension].set(type);
        }
    }
    // An unknown extension gives the empty set, which sends detection on to the type step.
    KindSet kindsOf(std::string_view extension) const {
        auto found = kinds_.find(extension);
        return found == kinds_.end() ? KindSet() : found->second;
    }

private:
    std::unordered_map<std::string_view, KindSet, StringViewHash, std::equal_to<>> kinds_;
};

// Nothing changes the index after its construction, so several threads can look things up in it
// without a lock.
const ExtensionIndex& extensionIndex() {
    static const ExtensionIndex index;  // thread-safe one-time initialisation
    return index;
}

bool isRegularOrDirectory(VNodeType vnodeType) {
    return vnodeType == VNodeType::regular || vnodeType == VNodeType::directory;
}

bool conformsToAny(std::string_view utiType, std::span<const std::string_view> families) {
    for (auto family : families) {
        if (TZUTType::isType(utiType, family)) return true;
    }
    return false;
}

// The cheap gate before any matching: a kind refused here can't win, whatever the extension or
// type says. A folder named "x.app" without a valid app bundle is no macApplication, for example,
// even though the extension index names that kind.
bool isCandidate(NodeType type, const NodeType::Attributes& facts) {
    switch (type) {
        case NodeType::audio:
        case NodeType::image:
        case NodeType::video:
        case NodeType::archive: return isRegularOrDirectory(facts.vnodeType);
        // The document exclusions are tested later, only when a document could win.
        case NodeType::document: return isRegularOrDirectory(facts.vnodeType);
        // Rests on the bundle check alone; the vnode type is not looked at.
        case NodeType::macApplication: return facts.hasValidAppBundle;
        case NodeType::mobileApplication: return facts.vnodeType == VNodeType::regular;
        case NodeType::apertureLibrary:
        case NodeType::iPhotoLibrary: return facts.vnodeType == VNodeType::directory && facts.hasBundleInfo;
        case NodeType::photosLibrary:
            // The media library switch applies to this kind only; the two library kinds above need
            // just a folder with bundle info.
            return facts.shouldDetectMediaLibraries && facts.vnodeType == VNodeType::directory && facts.hasBundleInfo;
        case NodeType::iTunesLibrary:
        // The kind other is the fallback, not something to match. With iTunesLibrary refused as
        // well, detection never returns that kind, though it can still be imported by its raw
        // name.
        case NodeType::other: return false;
    }
    return false;
}

}  // namespace

std::string_view NodeType::rawValue() const { return kTraits[case_].rawValue; }

// Compares exactly, including case: "Archive" is found, "archive" gives none. The cast back to
// Case relies on the rows of kTraits being in Case order.
std::optional<NodeType> NodeType::fromRawValue(std::string_view rawValue) {
    for (std::size_t index = 0; index < kCount; ++index) {
        if (kTraits[index].rawValue == rawValue) return NodeType(static_cast<Case>(index));
    }
    return std::nullopt;
}

bool NodeType::isBundle() const { return kTraits[case_].isBundle; }
bool NodeType::isMediaItem() const { return kTraits[case_].isMediaItem; }
bool NodeType::isMediaLibrary() const { return kTraits[case_].isMediaLibrary; }
bool NodeType::isEnumerationAllowed() const { return kTraits[case_].isEnumerationAllowed; }
bool NodeType::allowsReplacementWithHardLinks() const { return kTraits[case_].allowsReplacementWithHardLinks; }

const std::array<NodeType, NodeType::kCount>& NodeType::allTypes() { return kAllTypes; }

// The spans view constant tables, so they stay valid for the whole run. iPhotoLibrary and
// photosLibrary have no extensions, so they can be detected by type identifier only.
std::span<const std::string_view> NodeType::pathExtensions(NodeType type) {
    switch (type) {
        case archive: return kArchiveExtensions;
        case document: return kDocumentExtensions;
        case macApplication: return kMacApplicationExtensions;
        case mobileApplication: return kMobileApplicationExtensions;
        case audio: return kAudioExtensions;
        case image: return kImageExtensions;
        case video: return kVideoExtensions;
        case apertureLibrary: return kApertureLibraryExtensions;
        case iPhotoLibrary:
        case iTunesLibrary:
        case photosLibrary:
        case other: return {};
    }
    return {};
}

std::span<const std::string_view> NodeType::typeIdentifiers(NodeType type) {
    switch (type) {
        case archive: return kArchiveIdentifiers;
        case document: return kDocumentIdentifiers;
        case macApplication: return kMacApplicationIdentifiers;
        case mobileApplication: return kMobileApplicationIdentifiers;
        case audio: return kAudioIdentifiers;
        case image: return kImageIdentifiers;
        case video: return kVideoIdentifiers;
        case apertureLibrary: return kApertureLibraryIdentifiers;
        case iPhotoLibrary: return kIPhotoLibraryIdentifiers;
        case photosLibrary: return kPhotosLibraryIdentifiers;
        case iTunesLibrary:
        case other: return {};
    }
    return {};
}

std::span<const std::string_view> NodeType::documentExcludedTypeIdentifiers() { return kDocumentExclusions; }

// Extension beats type: a regular file with extension "ogg" is audio even if its type conforms to
// an image family, because the extension step returns before the type is looked at.
NodeType NodeType::detectTypeOfNodeWithAttributes(const Attributes& attributes) {
    // The document gate's conformance tests are the only costly gate; they run at most once, and
    // only when a document could win, which gives the same answer as testing every gate up front.
    std::optional<bool> documentExcluded;
    // Without a type there is nothing to exclude. The answer is shared by both steps: an "odt"
    // file whose type conforms to XML is passed over as a document in the extension step and again
    // in the type step, and ends as other unless another kind matches.
    auto stillCandidate = [&](NodeType type) {
        if (type != document || !attributes.utiType) return true;
        if (!documentExcluded) documentExcluded = conformsToAny(*attributes.utiType, kDocumentExclusions);
        return !*documentExcluded;
    };

    // The fill is only a placeholder; the loops read no further than candidateCount. There is room
    // for every kind, so the collection below can't overrun.
    std::array<NodeType, kCount> candidates{other, other, other, other, other, other,
                                            other, other, other, other, other, other};
    std::size_t candidateCount = 0;
    for (NodeType type : kAllTypes) {
        if (isCandidate(type, attributes)) candidates[candidateCount++] = type;
    }
    // Reached, for example, by an item that is neither a regular file nor a folder and has no
    // valid app bundle.
    if (candidateCount == 0) return other;

    if (attributes.pathExtension) {
        const KindSet named = extensionIndex().kindsOf(*attributes.pathExtension);
        if (named.any()) {
            for (std::size_t index = 0; index < candidateCount; ++index) {
                // The set says which kinds list the extension, the candidate order says which of
                // them wins. When none of them is a candidate, the type step still gets its turn.
                if (named.test(candidates[index]) && stillCandidate(candidates[index])) return candidates[index];
            }
        }
    }
    if (attributes.utiType) {
        for (std::size_t index = 0; index < candidateCount; ++index) {
            // The family test comes first so that the exclusions are tested only once document has
            // really matched.
            if (conformsToAny(*attributes.utiType, typeIdentifiers(candidates[index])) &&
                stillCandidate(candidates[index])) {
                return candidates[index];
            }
        }
    }
    return other;
}

Result<Value> NodeType::exportJSON() const { return Value(rawValue()); }

// Fails in two distinct ways: a value that is not a string, and a string that is no kind's raw
// name. An unknown name is an error rather than other, so it can't pass unnoticed.
Result<NodeType> NodeType::importJSON(const Value& json) {
    auto text = json.stringValue();
    if (!text) return JSONError::initializationFailedWithWrongValueType(jsonTypeName, "rawValue", json);
    auto type = fromRawValue(*text);
    if (!type) return JSONError::importFailed("Unknown node type: " + *text);
    return *type;
}

}  // namespace quorin
