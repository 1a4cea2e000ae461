#pragma once
// The files a scan walked but whose content it could not read (unreadable, changed or replaced
// since the walk, a location that now names another folder), and the folders below its locations
// whose entries it could not list or stat: their content took no part in the groups, so a scan
// with any of them is partial and says so.
//
// The count is exact; the first kMaxUnreadFilesListed are kept with their errors (a tree of a
// million unreadable files keeps a thousand errors, not a million).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/error/Error.h"

namespace quorin {

inline constexpr std::size_t kMaxUnreadFilesListed = 1000;

struct UnreadFile {
    std::filesystem::path path;
    Error reason;
};

// Collects the files the scan could not read, from any thread.
class UnreadFilesRecord {
public:
    void add(const std::filesystem::path& path, const Error& reason);
    std::int64_t count() const;
    // The first ones added, at most kMaxUnreadFilesListed.
    std::vector<UnreadFile> listed() const;

private:
    mutable std::mutex mutex_;
    std::int64_t count_ = 0;
    std::vector<UnreadFile> listed_;
};

}  // namespace quorin
