/*
 * Answers from the DMI model name and the space figures of the home folder's filesystem. Model and
 * total size sit in function-local statics, while free space is asked anew, so the percentage sets
 * a fresh figure against a fixed total.
 */
#include "SpecificTools/Sources/DiskInfo/QNMachineInfo.h"

#include "base/Sources/FileUrl.h"
#include "platform/fs/MachineFacts.h"

namespace quorin {
namespace {

std::int64_t homeSpace(bool total) {
    auto space = fs::filesystemSpace(FileUrl::realHome().path());
    if (!space.ok()) return 0;
    return static_cast<std::int64_t>(total ? space->totalBytes : space->availableBytes);
}

}  // namespace

std::string QNMachineInfo::modelName() {
    static const std::string model = fs::dmiModelName(fs::SystemRoots::live());
    return model;
}

std::int64_t QNMachineInfo::hardDriveSize() {
    // A failed first read is kept as well: the size stays 0 and freeSizePercentage then gives −1.
    static const std::int64_t size = homeSpace(true);
    return size;
}

std::int64_t QNMachineInfo::hardDriveSizeInGB() { return gigabytesRoundedUp(hardDriveSize()); }

std::int64_t QNMachineInfo::freeSize() { return homeSpace(false); }

std::int64_t QNMachineInfo::freeSizePercentage() { return percentage(freeSize(), hardDriveSize()); }

std::int64_t QNMachineInfo::gigabytesRoundedUp(std::int64_t bytes) {
    constexpr std::int64_t kGigabyte = 1'000'000'000;
    if (bytes <= 0) return 0;
    // Adding the remainder's carry after dividing cannot overflow, as adding almost a gigabyte to
    // a very large count first could.
    return bytes / kGigabyte + (bytes % kGigabyte != 0 ? 1 : 0);
}

std::int64_t QNMachineInfo::percentage(std::int64_t freeBytes, std::int64_t totalBytes) {
    if (totalBytes == 0) return -1;
    // In long double: free × 100 in 64-bit integers would overflow for filesystems past 92 PB.
    return static_cast<std::int64_t>(static_cast<long double>(freeBytes) / static_cast<long double>(totalBytes) * 100.0L);
}

}  // namespace quorin
