#include "SpecificTools/Sources/DiskInfo/QNMachineInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/fs/MachineFacts.h"

namespace quorin {
namespace {

// The user's home folder from the user database, else $HOME.
std::filesystem::path homeFolder() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::int64_t homeSpace(bool total) {
    const auto home = homeFolder();
    if (home.empty()) return 0;
    auto space = fs::filesystemSpace(home);
    if (!space.ok()) return 0;
    return static_cast<std::int64_t>(total ? space->totalBytes : space->availableBytes);
}

}  // namespace

std::string QNMachineInfo::modelName() {
    static const std::string model = fs::dmiModelName(fs::SystemRoots::live());
    return model;
}

std::int64_t QNMachineInfo::hardDriveSize() {
    static const std::int64_t size = homeSpace(true);
    return size;
}

std::int64_t QNMachineInfo::hardDriveSizeInGB() { return gigabytesRoundedUp(hardDriveSize()); }

std::int64_t QNMachineInfo::freeSize() { return homeSpace(false); }

std::int64_t QNMachineInfo::freeSizePercentage() { return percentage(freeSize(), hardDriveSize()); }

std::int64_t QNMachineInfo::gigabytesRoundedUp(std::int64_t bytes) {
    constexpr std::int64_t kGigabyte = 1'000'000'000;
    if (bytes <= 0) return 0;
    return bytes / kGigabyte + (bytes % kGigabyte != 0 ? 1 : 0);
}

std::int64_t QNMachineInfo::percentage(std::int64_t freeBytes, std::int64_t totalBytes) {
    if (totalBytes == 0) return -1;
    // In long double: free × 100 in 64-bit integers would overflow for filesystems past 92 PB.
    return static_cast<std::int64_t>(static_cast<long double>(freeBytes) / static_cast<long double>(totalBytes) * 100.0L);
}

}  // namespace quorin
