/*
 * Builds matching nodes in memory for tests, without reading files. A node gets a location worked
 * out from a path string and attributes with fixed values, and is tied to the factory double that
 * made it. When code under test asks a node for facts, the request comes back to that factory,
 * which answers from its public fields. A test therefore fills those fields and adjusts the rules
 * first, then runs the code and reads the counters.
 */
#pragma once
// Nodes for the matching tests: locations below a scan location that needs no bookmark, attributes
// of a file or folder, and a factory double whose fetches answer set values and count their calls.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"
#include "FileServices/Sources/Matching/MatchingFileNode.h"
#include "FileServices/Sources/Matching/MatchingNodesFactoryInterface.h"
#include "Tools/Sources/TZURLResolver.h"

namespace matchingtest {

using namespace quorin;

// One resolver, created on first use and kept until the program ends, so the raw pointer passed on
// by `locationOf` doesn't dangle. Its home is "/home/u", which is why the default scan location
// can be abbreviated to "~/scan".
inline std::shared_ptr<const TZURLResolver> testResolver() {
    static const auto resolver = std::make_shared<const TZURLResolver>(FileUrl("/home/u", true), FileUrl("/", true));
    return resolver;
}

inline ScanLocationPtr scanLocationAt(const std::string& path) {
    return std::make_shared<const ScanLocation>(FileUrl(path, true), archive::Bytes{1}, path);
}

// The location of `relativePath` below the scan location "/home/u/scan" ("~/scan").
inline NodeLocationPtr locationOf(const std::string& relativePath, const std::string& scanPath = "/home/u/scan") {
    // Nodes below the default path share this one scan location object; another `scanPath` gets a
    // new object on each call, even for the same path.
    static const auto scan = scanLocationAt("/home/u/scan");
    const auto scanLocation = scanPath == "/home/u/scan" ? scan : scanLocationAt(scanPath);
    // An empty relative path means the scan folder itself and adds no trailing slash; "a/b.txt"
    // gives "/home/u/scan/a/b.txt".
    const std::string full = relativePath.empty() ? scanPath : scanPath + "/" + relativePath;
    auto components = testResolver()->abbreviatedPathComponentsForURL(FileUrl(full));
    return NodeLocation::make(scanLocation, std::string_view(full), components.value_or(NodeLocation::Components{}),
                              testResolver().get());
}

// `fileAttributes` and `folderAttributes` fill this by position, so the order of the fields
// matters.
struct AttributesSpec {
    VNodeType vnodeType = VNodeType::regular;
    std::optional<std::string> uti;
    bool isHidden = false;
    bool hasBundle = false;
    std::int64_t exactSize = 100;
};

inline NodeAttributesPtr attributesOf(const AttributesSpec& spec) {
    NodeAttributes::Fields fields;
    fields.vnodeType = spec.vnodeType;
    // A fixed instant in UTC keeps results independent of the clock and the time zone.
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    fields.dateOfModification = fields.dateOfCreation;
    fields.exactSize = spec.exactSize;
    fields.diskSize = spec.exactSize;
    fields.UTIType = spec.uti;
    fields.isHidden = spec.isHidden;
    fields.hasBundle = spec.hasBundle;
    return std::make_shared<NodeAttributes>(std::move(fields));
}

inline NodeAttributesPtr fileAttributes(std::optional<std::string> uti = "public.data") {
    return attributesOf({VNodeType::regular, std::move(uti)});
}
inline NodeAttributesPtr folderAttributes(bool hasBundle = false) {
    // The last value replaces the default size of 100, so a folder has a size of 0.
    return attributesOf({VNodeType::directory, "public.folder", false, hasBundle, 0});
}

// Answers what a test set; counts every fetch. Owned by a shared pointer, as nodes hold their
// factory weakly. Image fetches answer `image` (with `imageHash` when
// hashes are wanted). Thread-safe: the counters are atomic and the answers are set before use.
class FakeFactory : public MatchingNodesFactoryInterface {
public:
    FakeFactory() : rules_(ExtendedScanRules::make()) {}

    AudioInfoPtr fetchAudioInfo(const MatchingNode&) override {
        ++audioFetches;
        return audio;
    }
    // With no image set, the answer has no info and no hash, and its flag is true whatever
    // `wantsHash` says. Otherwise info the caller already knows wins over `image`, and the flag
    // follows `wantsHash`. For example, a set image fetched without a hash raises `imageFetches`
    // by 1, leaves `hashFetches` alone and returns {image, false, no hash}.
    ImageFactsFetch fetchImageInfo(const MatchingNode&, bool wantsHash, ImageInfoPtr known) override {
        ++imageFetches;
        if (wantsHash) ++hashFetches;
        if (!image) return {nullptr, true, std::nullopt};
        return {known ? known : image, wantsHash, wantsHash ? imageHash : std::nullopt};
    }
    BundleInfoPtr fetchBundleInfo(const MatchingNode&) override {
        ++bundleFetches;
        return bundle;
    }
    MediaLibraryInfoPtr fetchMediaLibraryInfo(const MatchingDirectoryNode& node) override {
        ++mediaLibraryFetches;
        // Reads the folder's kind and bundle facts, as the real factory does.
        if (!node.type().isMediaLibrary()) return nullptr;
        // Asks the node instead of reading `bundle` directly; without bundle facts the library
        // info simply has no version.
        const auto bundleFacts = node.bundleInfo();
        return std::make_shared<const PhotosLibraryInfo>(bundleFacts ? bundleFacts->arrangeVersion() : std::nullopt, false);
    }
    std::shared_ptr<const ExtendedScanRules> scanRules() const override { return rules_; }
    std::shared_ptr<const NodesValidator> validator() override {
        // Several threads may ask first at the same time; `call_once` lets one of them build the
        // validator and the others wait for it.
        std::call_once(validatorOnce_, [this] { validator_ = std::make_shared<const NodesValidator>(rules_, testResolver()); });
        return validator_;
    }

    QNDirectoryNodePtr storableMediaLibraryNode(const MatchingDirectoryNode& libraryNode) const override {
        // Looks up by address, so a second node made for the same path isn't found.
        auto found = storedLibraries.find(&libraryNode);
        return found == storedLibraries.end() ? nullptr : found->second;
    }

    // Before any node asks for the validator.
    ExtendedScanRules& rules() { return *rules_; }

    template <typename Node = MatchingFileNode>
    std::shared_ptr<Node> node(const std::string& relativePath, NodeAttributesPtr attributes, MatchingDirectoryNodePtr parent = nullptr) {
        return std::make_shared<Node>(*this, locationOf(relativePath), std::move(attributes), std::move(parent));
    }
    MatchingDirectoryNodePtr folder(const std::string& relativePath, MatchingDirectoryNodePtr parent = nullptr, bool hasBundle = false) {
        return node<MatchingDirectoryNode>(relativePath, folderAttributes(hasBundle), std::move(parent));
    }

    AudioInfoPtr audio;
    ImageInfoPtr image;
    std::optional<PerceptualImageHashes> imageHash;
    BundleInfoPtr bundle;
    std::map<const MatchingDirectoryNode*, QNDirectoryNodePtr> storedLibraries;
    std::atomic<int> audioFetches{0};
    std::atomic<int> imageFetches{0};
    std::atomic<int> hashFetches{0};
    std::atomic<int> bundleFetches{0};
    std::atomic<int> mediaLibraryFetches{0};

private:
    // Held non-const so that `rules()` can change the same object that `scanRules()` and the
    // validator receive.
    std::shared_ptr<ExtendedScanRules> rules_;
    std::once_flag validatorOnce_;
    std::shared_ptr<const NodesValidator> validator_;
};

inline ImageInfoPtr imageOfSize(int width, int height) {
    return ImageInfo::make({nullptr, std::nullopt, std::nullopt, std::nullopt, nullptr, ImageSize{width, height}}).value();
}

inline ExclusionRulePtr ignoredRule(ContainerMembershipMode mode, std::vector<std::string> paths = {}, bool isInternal = false) {
    // The constructor takes `isInternal` first, while this helper takes it last so that tests can
    // omit it.
    return std::make_shared<const ExclusionRule>(isInternal, mode, std::move(paths));
}

}  // namespace matchingtest
