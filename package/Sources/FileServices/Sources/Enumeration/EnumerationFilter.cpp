/*
 * Builds the predicates a walk applies to its items. Both first reject an item without a stat,
 * then pass directories, and only then judge the file. minimumSize compares the size in the stat,
 * while image gathers extension, type identifier and vnode type into NodeType attributes and
 * accepts four of the detected types.
 */
#include "FileServices/Sources/Enumeration/EnumerationFilter.h"

#include <string>

#include "FileModel/Sources/Node/NodeType.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

std::optional<VNodeType> vnodeTypeOf(fs::EntryKind kind) {
    switch (kind) {
        case fs::EntryKind::regular: return VNodeType::regular;
        case fs::EntryKind::directory: return VNodeType::directory;
        case fs::EntryKind::symbolicLink: return VNodeType::symbolicLink;
        // Any other kind has no counterpart here, and image() rejects it before a type lookup is
        // made.
        default: return std::nullopt;
    }
}

types::ItemKind itemKindOf(VNodeType type) {
    switch (type) {
        case VNodeType::regular: return types::ItemKind::regularFile;
        case VNodeType::directory: return types::ItemKind::directory;
        case VNodeType::symbolicLink: return types::ItemKind::symbolicLink;
    }
    return types::ItemKind::other;
}

}  // namespace

EnumerationFilterPredicate EnumerationFilter::image() {
    return [](const EnumeratedItem& item) {
        if (item.stat == nullptr) return false;
        if (item.stat->isDirectory()) return true;
        const auto vnodeType = vnodeTypeOf(item.stat->kind);
        if (!vnodeType) return false;

        const auto name = item.path.filename();
        // The registry derives the identifier from the name alone, as a resource value would be.
        std::string derivedIdentifier;
        if (!item.typeIdentifier) derivedIdentifier = types::TypeRegistry::shared().typeForItem(name, itemKindOf(*vnodeType));
        const std::string extension = name.extension().native();

        // The attributes are given views of `extension` and `derivedIdentifier`, so both strings
        // are declared out here, where they live until the detection has returned.
        NodeType::Attributes attributes;
        // extension() keeps the dot: "a.png" gives ".png" and passes on "png", while "a." gives
        // just "." and sets nothing.
        if (extension.size() > 1) attributes.pathExtension = std::string_view(extension).substr(1);
        attributes.shouldDetectMediaLibraries = true;
        attributes.utiType = item.typeIdentifier ? *item.typeIdentifier : std::string_view(derivedIdentifier);
        attributes.vnodeType = *vnodeType;
        switch (NodeType::detectTypeOfNodeWithAttributes(attributes)) {
            case NodeType::image:
            case NodeType::apertureLibrary:
            case NodeType::iPhotoLibrary:
            case NodeType::photosLibrary: return true;
            default: return false;
        }
    };
}

// A minimum of 0 still rejects empty files, as 0 > 0 is false. The sign has to be tested before
// the cast: -1 would become the largest 64-bit value and reject every file.
EnumerationFilterPredicate EnumerationFilter::minimumSize(std::int64_t size) {
    return [size](const EnumeratedItem& item) {
        if (item.stat == nullptr) return false;
        if (item.stat->isDirectory()) return true;
        // A negative minimum lets every file through; the comparison stays unsigned otherwise.
        return size < 0 || item.stat->size > static_cast<std::uint64_t>(size);
    };
}

}  // namespace quorin
