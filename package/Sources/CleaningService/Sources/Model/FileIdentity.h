#pragma once
// What tells one file apart from every other and from a later state of itself: the device and
// inode numbers, and the size and modification and status-change times the scan saw. Checks before
// a file is touched compare the file on disk against these.
//
// FileID is archived as 16 bytes, the device then the inode, each 8 bytes little-endian: the form
// of a node's file resource identifier.

#include <cstdint>
#include <optional>

#include "platform/archive/Archive.h"

namespace quorin {

class QNBaseNode;

struct FileID {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    archive::Bytes bytes() const;
    // None for data of another length.
    static std::optional<FileID> fromBytes(const archive::Bytes& data);

    friend bool operator==(const FileID&, const FileID&) = default;
};

struct FileIdentity {
    FileID fileID;
    std::int64_t size = 0;
    std::optional<std::int64_t> modificationTime;  // nanoseconds since 1970
    std::optional<std::int64_t> statusChangeTime;

    // The identity a node recorded; none when it recorded no file resource identifier.
    static std::optional<FileIdentity> ofNode(const QNBaseNode& node);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace quorin
