/*
 * Holds one read-only descriptor from open() to destruction, through which each start() asks the
 * kernel to begin writing the file's dirty pages.
 */
#include "DuplicatesDetectionWorkflow/Sources/Results/FreshStoreWriteback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error/EscapedText.h"

namespace quorin {

Result<std::unique_ptr<FreshStoreWriteback>> FreshStoreWriteback::open(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return posixError(errno, "open " + escapePath(file));
    return std::unique_ptr<FreshStoreWriteback>(new FreshStoreWriteback(descriptor));
}

FreshStoreWriteback::~FreshStoreWriteback() { ::close(descriptor_); }

Result<void> FreshStoreWriteback::start() const {
    // Length 0 reaches to the end of the file, however far it has grown since the last call.
    if (::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return posixError(errno, "start writing back a fresh store");
    return {};
}

}  // namespace quorin
