#pragma once
// DiskAdmission: how a digest asks to read a disk. Every digest reads inside one session; the
// session holds the admission until it is destroyed, on every path out of the digest. The digest
// does not know how admission is decided (how many readers per disk, in what order).

#include <filesystem>
#include <memory>
#include <string_view>

namespace quorin {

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
    virtual std::unique_ptr<Session> beginManagedAccessing(const std::filesystem::path& url,
                                                           std::string_view purpose) = 0;
};

// Admits every request at once and holds nothing.
DiskAdmission& passThroughDiskAdmission();

// The admission digests use unless they are given another.
DiskAdmission& defaultDiskAdmission();

}  // namespace quorin
