#pragma once
// Whether this process may read, write and execute (search, for a folder) an entry, answered from
// the entry's stat and credentials read once, so a walk needs no access() call per entry.
// Follows the kernel's permission bits for the effective user and groups; a process with the
// effective user 0 may read and write everything and execute what has any execute bit (any folder).
// Does not see ACLs, capabilities other than root's, read-only mounts or immutable flags.

#include <cstdint>
#include <vector>

#include "platform/fs/EntryStat.h"

namespace quorin::fs {

struct ProcessCredentials {
    std::uint32_t effectiveUser = 0;
    std::uint32_t effectiveGroup = 0;
    std::vector<std::uint32_t> supplementaryGroups;

    // The calling process's credentials now.
    static ProcessCredentials current();
};

struct AccessRights {
    bool readable = false;
    bool writable = false;
    bool executable = false;

    friend bool operator==(const AccessRights&, const AccessRights&) = default;
};

AccessRights accessRightsOf(const EntryStat& stat, const ProcessCredentials& credentials);

}  // namespace quorin::fs
