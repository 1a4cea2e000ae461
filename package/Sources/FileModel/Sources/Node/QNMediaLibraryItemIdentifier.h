#pragma once
// How a media library names one of its items. Identifiers are immutable: a copy is the same object
// (share the pointer), and they may be read from any thread.
//
// QNMediaLibraryItemIdentifier, the common base, archives no keys. QNITunesLibraryItemIdentifier
// (the track's persistent identifier, "uniqueIdentifier", 0 when missing) has no value equality:
// two are equal only when they are one object. QNPhotosLibraryItemIdentifier ("uniqueIdentifier",
// nil when absent, and the required "groupIdentifier") is equal to another by its group alone, and
// hashes by it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class QNMediaLibraryItemIdentifier : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNMediaLibraryItemIdentifier";

    QNMediaLibraryItemIdentifier() = default;
    QNMediaLibraryItemIdentifier(const QNMediaLibraryItemIdentifier&) = delete;
    QNMediaLibraryItemIdentifier& operator=(const QNMediaLibraryItemIdentifier&) = delete;

    // Identity unless a kind says otherwise.
    virtual bool isEqual(const QNMediaLibraryItemIdentifier& other) const { return this == &other; }
    virtual std::size_t hash() const { return std::hash<const void*>()(this); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder&) const override { return {}; }
    static Result<std::shared_ptr<QNMediaLibraryItemIdentifier>> decode(archive::Decoder& decoder);
};

class QNITunesLibraryItemIdentifier final : public QNMediaLibraryItemIdentifier {
public:
    static constexpr const char* kArchiveClassName = "QNITunesLibraryItemIdentifier";
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifier";

    explicit QNITunesLibraryItemIdentifier(std::int64_t uniqueIdentifier) : uniqueIdentifier_(uniqueIdentifier) {}

    std::int64_t uniqueIdentifier() const { return uniqueIdentifier_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNITunesLibraryItemIdentifier>> decode(archive::Decoder& decoder);

private:
    const std::int64_t uniqueIdentifier_;
};

using QNITunesLibraryItemIdentifierPtr = std::shared_ptr<const QNITunesLibraryItemIdentifier>;

class QNPhotosLibraryItemIdentifier final : public QNMediaLibraryItemIdentifier {
public:
    static constexpr const char* kArchiveClassName = "QNPhotosLibraryItemIdentifier";
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifier";
    static constexpr const char* kGroupIdentifierKey = "groupIdentifier";

    QNPhotosLibraryItemIdentifier(std::optional<std::string> uniqueIdentifier, std::string groupIdentifier)
        : uniqueIdentifier_(std::move(uniqueIdentifier)), groupIdentifier_(std::move(groupIdentifier)) {}

    // The identifier of an item file from the components of its path below one of the library's
    // item folders (masters, previews, thumbnails): with 6 components the group is the fourth and
    // the unique identifier the fifth; with 5 the group is the fourth and there is no unique
    // identifier; any other count gives none. The file name never enters the identifier.
    static std::shared_ptr<const QNPhotosLibraryItemIdentifier> make(const std::vector<std::string>& pathComponents);

    // The unique folder of the item's version, when its path has one.
    const std::optional<std::string>& uniqueIdentifier() const { return uniqueIdentifier_; }
    // The folder that groups the item's files.
    const std::string& groupIdentifier() const { return groupIdentifier_; }

    bool isEqual(const QNMediaLibraryItemIdentifier& other) const override;
    std::size_t hash() const override { return std::hash<std::string>()(groupIdentifier_); }
    friend bool operator==(const QNPhotosLibraryItemIdentifier& a, const QNPhotosLibraryItemIdentifier& b) {
        return a.groupIdentifier_ == b.groupIdentifier_;
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNPhotosLibraryItemIdentifier>> decode(archive::Decoder& decoder);

private:
    const std::optional<std::string> uniqueIdentifier_;
    const std::string groupIdentifier_;
};

using QNPhotosLibraryItemIdentifierPtr = std::shared_ptr<const QNPhotosLibraryItemIdentifier>;

}  // namespace quorin

template <>
struct std::hash<quorin::QNPhotosLibraryItemIdentifier> {
    std::size_t operator()(const quorin::QNPhotosLibraryItemIdentifier& identifier) const noexcept {
        return identifier.hash();
    }
};
