#pragma once
// The machine's model and the size and free space of the filesystem holding the user's home folder.
// The model and the size are read once per process; the free space on every call. Values that cannot
// be read are 0 (sizes) or empty (model).

#include <cstdint>
#include <string>

namespace quorin {

class QNMachineInfo {
public:
    static std::string modelName();
    static std::int64_t hardDriveSize();
    static std::int64_t hardDriveSizeInGB();
    static std::int64_t freeSize();
    static std::int64_t freeSizePercentage();

    // Decimal gigabytes, rounded up: 499,963,174,912 bytes is 500.
    static std::int64_t gigabytesRoundedUp(std::int64_t bytes);
    // free / total × 100, truncated; −1 when total is 0.
    static std::int64_t percentage(std::int64_t freeBytes, std::int64_t totalBytes);
};

}  // namespace quorin
