#pragma once
// DiskAdmission: how a digest asks to read a disk. Every digest reads inside one session; the
// session holds the admission until it is destroyed, on every path out of the digest. The digest
// does not know how admission is decided (how many readers per disk, in what order).

#include <memory>
#include <span>
#include <string_view>

#include "EquivalenceAccumulation/Sources/Hashing/ReadAheadBoard.h"
#include "base/Sources/FileUrl.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

class DiskAccessManager;

class DiskAdmission {
public:
    // Ends its admission when destroyed.
    class Session {
    public:
        virtual ~Session() = default;
    };

    virtual ~DiskAdmission() = default;

    // Blocks until the file's disk admits the caller, without time-out; null when it refuses.
    // `purpose` names the reading operation. Safe to call from several threads at once.
    virtual std::unique_ptr<Session> beginManagedAccessing(const FileUrl& url, std::string_view purpose) = 0;

    // beginManagedAccessing for a digest that will read `ranges` of the opened `file`. While it
    // waits, a reader this admission admits on the file's device starts those reads; once admitted,
    // it starts the reads of the digests still waiting there (ReadAheadBoard). So the disk gets as
    // many requests at once as digests are under way, and only the admitted threads make them.
    std::unique_ptr<Session> beginReading(const FileUrl& url, std::string_view purpose, const fileio::ReadOnlyFile& file,
                                          std::span<const FileByteRange> ranges);

private:
    ReadAheadBoard readAhead_;
};

// Admits every request at once and holds nothing.
DiskAdmission& passThroughDiskAdmission();

// Admits through a disk access manager: the utility lane, no waiting time-out, the volume found
// from the file. The session holds the location's security-scoped access when the URL carries one
// (a node's URL does); a bare path (a digest request's) asks for disk admission only.
class DiskAccessManagerAdmission final : public DiskAdmission {
public:
    explicit DiskAccessManagerAdmission(DiskAccessManager& manager) : manager_(manager) {}
    std::unique_ptr<Session> beginManagedAccessing(const FileUrl& url, std::string_view purpose) override;

private:
    DiskAccessManager& manager_;
};

// The admission digests and image reads use unless they are given another: the process's shared
// disk access manager.
DiskAdmission& defaultDiskAdmission();

}  // namespace quorin
