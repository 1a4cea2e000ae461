/*
 * Takes a snapshot of the process's effective ids and groups, then judges read, write and execute
 * from an entry's mode bits and ownership alone.
 */
#include "platform/fs/AccessRights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quorin::fs {

ProcessCredentials ProcessCredentials::current() {
    ProcessCredentials credentials;
    credentials.effectiveUser = ::geteuid();
    credentials.effectiveGroup = ::getegid();
    // A size of 0 only asks for the count; if the second call fails, its -1 skips the loop and the
    // list stays empty.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int read = ::getgroups(count, groups.data());
        for (int i = 0; i < read; ++i) credentials.supplementaryGroups.push_back(groups[static_cast<std::size_t>(i)]);
    }
    return credentials;
}

AccessRights accessRightsOf(const EntryStat& stat, const ProcessCredentials& credentials) {
    const std::uint32_t mode = stat.mode;
    if (credentials.effectiveUser == 0) {
        // Root still needs some execute bit on a non-directory: 0644 gives none.
        const bool anyExecute = (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || stat.isDirectory();
        return {true, true, anyExecute};
    }
    std::uint32_t bits = 0;
    // The first matching class decides alone: under 0470 the owner gets 4, read only, though the
    // group has 7.
    if (stat.uid == credentials.effectiveUser) {
        bits = (mode >> 6) & 7;
    } else if (stat.gid == credentials.effectiveGroup ||
               std::find(credentials.supplementaryGroups.begin(), credentials.supplementaryGroups.end(), stat.gid) !=
                   credentials.supplementaryGroups.end()) {
        bits = (mode >> 3) & 7;
    } else {
        bits = mode & 7;
    }
    return {(bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
}

}  // namespace quorin::fs
