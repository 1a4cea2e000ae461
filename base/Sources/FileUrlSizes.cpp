#include "base/Sources/FileUrl.h"

#include <fts.h>
#include <sys/stat.h>

namespace quorin {

FileUrl::Sizes FileUrl::calculateDirectorySize() const {
    Sizes sizes;
    std::string root = native();
    char* roots[] = {root.data(), nullptr};
    // Physical: never follow a symbolic link; XDEV: never leave the folder's filesystem.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (walk == nullptr) return sizes;
    while (FTSENT* entry = ::fts_read(walk)) {
        switch (entry->fts_info) {
            case FTS_F:
            case FTS_SL:
            case FTS_SLNONE:
            case FTS_DEFAULT:
                if (entry->fts_level == 0) break;  // the folder's own entry counts nothing
                sizes.diskSize += static_cast<std::int64_t>(entry->fts_statp->st_blocks) * 512;
                sizes.exactSize += static_cast<std::int64_t>(entry->fts_statp->st_size);
                break;
            default:
                break;  // folders themselves, unreadable folders and items that cannot be read
        }
    }
    ::fts_close(walk);
    return sizes;
}

}  // namespace quorin
