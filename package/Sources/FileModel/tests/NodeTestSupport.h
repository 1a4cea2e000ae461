#pragma once
// Fixtures of stored nodes for the file model's tests: parts of a node at a path below a scan
// location that needs no bookmark, and round trips that admit every node kind.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTimeZone>

#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileModel/tests/FileModelTestSupport.h"

namespace filemodeltest {

inline quorin::ScanLocationPtr plainScanLocation(const std::string& path) {
    return std::make_shared<const quorin::ScanLocation>(quorin::FileUrl(path, true), quorin::archive::Bytes{1}, path);
}

struct NodeFixture {
    std::string scanPath = "/Volumes/Data";
    std::vector<std::string> relative = {"Music", "song.mp3"};
    quorin::NodeType type = quorin::NodeType::audio;
    std::optional<quorin::CloudService> service;
    std::int64_t diskSize = 4096;
    std::int64_t exactSize = 4000;
    std::int64_t hardlinks = 1;
    std::optional<quorin::archive::Bytes> fileResourceID = quorin::archive::Bytes{1, 2, 3};
    bool hasBundle = false;
    quorin::ScanLocationPtr scanLocation;  // made from scanPath when null
};

inline quorin::QNBaseNode::Parts nodeParts(const NodeFixture& fixture = {}) {
    using namespace quorin;
    NodeAttributes::Fields fields;
    fields.vnodeType = fixture.type == NodeType::other && fixture.relative.empty() ? VNodeType::directory : VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000, QTimeZone::utc());
    fields.dateOfModification = QDateTime::fromSecsSinceEpoch(1'600'000'500, QTimeZone::utc());
    fields.diskSize = fixture.diskSize;
    fields.exactSize = fixture.exactSize;
    fields.numberOfHardlinks = fixture.hardlinks;
    fields.fileResourceID = fixture.fileResourceID;
    fields.hasBundle = fixture.hasBundle;
    fields.UTIType = "public.mp3";
    fields.wasWritable = true;
    std::vector<std::string> abbreviated = {"/", "Volumes", "Data"};
    abbreviated.insert(abbreviated.end(), fixture.relative.begin(), fixture.relative.end());
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(
        fixture.scanLocation ? fixture.scanLocation : plainScanLocation(fixture.scanPath), fixture.relative, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = fixture.type;
    parts.belongsToCloudService = fixture.service;
    return parts;
}

// Archives the node and decodes it through the file model's node coder.
inline quorin::Result<std::shared_ptr<quorin::QNBaseNode>> nodeRoundTrip(const quorin::QNBaseNode& node) {
    registerClasses();
    auto bytes = quorin::archiveNode(node);
    if (!bytes.ok()) return bytes.error();
    return quorin::unarchiveNode(*bytes);
}

// Decodes a hand-written archive of a node (any kind admitted at the root).
inline quorin::Result<std::shared_ptr<quorin::QNBaseNode>> decodeWritten(const std::string& className,
                                                                          HandWritten::Writer write) {
    registerClasses();
    auto bytes = quorin::archive::archive(std::make_shared<HandWritten>(className, std::move(write)));
    if (!bytes.ok()) return bytes.error();
    return quorin::unarchiveNode(*bytes);
}

// Writes the base keys of `parts` as a node would, then lets the test change them.
inline HandWritten::Writer baseKeys(const quorin::QNBaseNode::Parts& parts, std::string type,
                                    std::optional<std::string> service = std::nullopt) {
    return [parts, type, service](quorin::archive::Encoder& encoder) {
        encoder.encodeObject("location", parts.location);
        encoder.encodeObject("attributes", parts.attributes);
        encoder.encodeObject("content", parts.content);
        encoder.encodeString("type", type);
        if (service) encoder.encodeString("belongsToCloudService", *service);
    };
}

}  // namespace filemodeltest
