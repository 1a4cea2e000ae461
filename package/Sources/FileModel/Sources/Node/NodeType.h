#pragma once
// NodeType: the kind of a scanned item (archive, document, application, media item, media library
// or other), decided once when its node is built and stored as its raw value.
//
// Detection is a pure function over tables built once; it may run on any number of threads at
// once. It never fails: missing facts only remove candidates, and an undecided item is `other`.
//
// Cost: the gates are a handful of comparisons; the extension step is one hash lookup whatever the
// number of candidates; the type-identifier step runs only when no extension matched and stops at
// the first conformance (each conformance answer is cached process-wide after its first asking).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FileModel/Sources/Node/VNodeType.h"
#include "Tools/Sources/JSON.h"

namespace quorin {

class NodeType {
public:
    // In declaration order.
    enum Case : std::uint8_t {
        archive,
        document,
        macApplication,
        mobileApplication,
        audio,
        image,
        video,
        apertureLibrary,
        iPhotoLibrary,
        iTunesLibrary,
        photosLibrary,
        other,
    };
    static constexpr std::size_t kCount = 12;
    static constexpr std::string_view jsonTypeName = "NodeType";

    constexpr NodeType(Case value) noexcept : case_(value) {}
    constexpr operator Case() const noexcept { return case_; }

    // "Archive", "Document", "MacApplication", ... "Other".
    std::string_view rawValue() const;
    // Exactly one of the twelve raw values, compared case-sensitively; none for anything else.
    static std::optional<NodeType> fromRawValue(std::string_view rawValue);

    bool isBundle() const;
    bool isMediaItem() const;
    bool isMediaLibrary() const;
    // False for `macApplication` only: an application bundle's folder is never descended into.
    bool isEnumerationAllowed() const;
    bool allowsReplacementWithHardLinks() const;

    // Every kind in the order detection tries them (not the declaration order).
    static const std::array<NodeType, kCount>& allTypes();
    // The lower-case extensions (without the dot) that name the kind; empty for most libraries.
    static std::span<const std::string_view> pathExtensions(NodeType type);
    // The type identifiers the kind is recognised by, in the order they are tried.
    static std::span<const std::string_view> typeIdentifiers(NodeType type);
    // Type identifiers that are text to the type registry but never documents here.
    static std::span<const std::string_view> documentExcludedTypeIdentifiers();

    // The facts detection decides from.
    struct Attributes {
        std::optional<std::string_view> pathExtension;  // as the caller has it, without the dot
        bool shouldDetectMediaLibraries = false;
        std::optional<std::string_view> utiType;
        VNodeType vnodeType = VNodeType::regular;
        bool hasBundleInfo = false;
        bool hasValidAppBundle = false;
    };
    // Candidates are the kinds whose gates hold, in `allTypes` order; the first candidate whose
    // extensions contain the extension (exact, case-sensitive) wins; else the first whose type
    // identifiers the item's identifier conforms to; else `other`.
    static NodeType detectTypeOfNodeWithAttributes(const Attributes& attributes);

    Result<Value> exportJSON() const;
    static Result<NodeType> importJSON(const Value& json);

private:
    Case case_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::NodeType> {
    std::size_t operator()(quorin::NodeType type) const noexcept {
        return std::hash<std::string_view>()(type.rawValue());
    }
};
