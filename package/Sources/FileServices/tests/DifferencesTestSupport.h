#pragma once
// Stand-ins for the tests of the differences: node facts held as plain fields, and shorthands for
// making copies and dates.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"
#include "FileServices/Sources/Differences/NodeDifferencesInfo.h"

namespace differencestest {

using quorin::Date;
using quorin::DuplicateFactor;
using quorin::DuplicateNodeFacts;

// Counts in whole seconds, so dateAt(10) and dateAt(11) are one second apart.
inline Date dateAt(std::int64_t secondsSince1970) { return Date(std::chrono::seconds(secondsSince1970)); }

// A plain file by default: dates, a name, a path, sizes and nothing else.
struct FakeNodeFacts final : DuplicateNodeFacts {
    std::optional<TrackInfo> track;
    std::optional<PhotosItemInfo> photos;
    std::optional<AudioInfo> audio;
    std::optional<BundleInfo> bundle;
    std::optional<ImageInfo> image;
    std::optional<Date> accessDate;
    // The two default dates lie 100 seconds apart, so a factor built from the wrong one holds a
    // different value.
    Date creationDate = dateAt(1'600'000'000);
    Date modificationDate = dateAt(1'600'000'100);
    std::optional<DuplicateFactor::CloudService> cloudService;
    std::optional<std::string> extension;
    std::optional<DuplicateFactor::Bytes> resourceID;
    // Tests compare against these defaults literally: the name "file", the path "/data/file" and
    // the exact size 100.
    std::string name = "file";
    std::string fullPath = "/data/file";
    std::int64_t disk = 4096;
    std::int64_t exact = 100;
    std::optional<std::string> typeIdentifier;
    bool hasScanLocationURL = true;
    bool writable = true;
    std::vector<std::string> components{"/", "data", "file"};
    quorin::NodeType nodeType = quorin::NodeType::other;
    std::optional<MediaLibrary> library;
    // Unset and false are different answers here, as with the other optional facts.
    std::optional<bool> inDefaultITunesLibrary;

    // The overrides read the field at the moment of the call, so a test can change a field and
    // fetch again from the same object.
    std::optional<TrackInfo> iTunesItemInfo() const override { return track; }
    std::optional<PhotosItemInfo> photosItemInfo() const override { return photos; }
    std::optional<AudioInfo> audioInfo() const override { return audio; }
    std::optional<BundleInfo> bundleInfo() const override { return bundle; }
    std::optional<ImageInfo> imageInfo() const override { return image; }
    std::optional<Date> dateOfAccess() const override { return accessDate; }
    Date dateOfCreation() const override { return creationDate; }
    Date dateOfModification() const override { return modificationDate; }
    std::optional<DuplicateFactor::CloudService> belongsToCloudService() const override { return cloudService; }
    std::optional<std::string> pathExtension() const override { return extension; }
    std::optional<DuplicateFactor::Bytes> fileResourceID() const override { return resourceID; }
    std::string relativeName() const override { return name; }
    std::string path() const override { return fullPath; }
    std::int64_t diskSize() const override { return disk; }
    std::int64_t exactSize() const override { return exact; }
    std::optional<std::string> utiType() const override { return typeIdentifier; }
    bool scanLocationHasURL() const override { return hasScanLocationURL; }
    bool wasWritable() const override { return writable; }
    std::vector<std::string> abbreviatedPathComponents() const override { return components; }
    quorin::NodeType type() const override { return nodeType; }
    std::optional<MediaLibrary> mediaLibraryOfItem() const override { return library; }
    std::optional<bool> isMemberOfDefaultITunesLibrary() const override { return inDefaultITunesLibrary; }
};

// A copy of a group over the given facts, of an exact-hash group.
inline quorin::NodeDifferencesInfoPtr copyOf(std::int64_t identifier, FakeNodeFacts facts,
                                             std::optional<std::int64_t> substitution = std::nullopt) {
    // The facts are moved into an object the result shares, so a temporary may be passed, and
    // later changes to the caller's own facts do not reach the copy.
    return std::make_shared<quorin::NodeDifferencesInfo>(identifier, std::make_shared<FakeNodeFacts>(std::move(facts)),
                                                         quorin::EquivalenceKind::exactHash, substitution);
}

// One element per char without a terminator: "ab" gives two elements.
inline DuplicateFactor::Bytes bytes(const std::string& text) { return DuplicateFactor::Bytes(text.begin(), text.end()); }

}  // namespace differencestest
