/*
 * Builds a walk's pseudo filesystem test from a map of mount id to filesystem type, or from magic
 * numbers when no table can be read.
 */
#include "platform/fs/MountTypes.h"

#include <unordered_map>

namespace quorin::fs {

std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsFromMountTable(const MountTable& table) {
    auto types = std::make_shared<std::unordered_map<std::uint64_t, std::string>>();
    for (const auto& entry : table.entries()) {
        // A negative id would turn into a huge one in the unsigned cast.
        if (entry.mountId >= 0) (*types)[static_cast<std::uint64_t>(entry.mountId)] = entry.fsType;
    }
    // The lambda shares ownership of the map, which therefore outlives this call.
    return pseudoFilesystemsByMountType([types](std::uint64_t mountId) -> std::optional<std::string> {
        const auto found = types->find(mountId);
        if (found == types->end()) return std::nullopt;
        return found->second;
    });
}

std::shared_ptr<const PseudoFilesystems> livePseudoFilesystems() {
    const auto table = MountTable::read(SystemRoots::live());
    return table ? pseudoFilesystemsFromMountTable(*table) : pseudoFilesystemsByMagic();
}

}  // namespace quorin::fs
