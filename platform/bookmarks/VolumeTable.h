#pragma once
// The mounted filesystems, as bookmarks need them: where each is mounted, which of its folders is
// mounted there (bind mounts mount a sub-folder), its device number and its UUID when it has one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::bookmarks {

struct Volume {
    std::filesystem::path mountPoint;
    std::filesystem::path root = "/";  // the folder of the filesystem that appears at mountPoint
    std::uint64_t device = 0;          // st_dev of items on it
    std::string uuid;                  // "" when unknown
};

class VolumeTable {
public:
    virtual ~VolumeTable() = default;
    virtual std::vector<Volume> volumes() const = 0;

    // The running system: /proc/self/mountinfo, UUIDs from /dev/disk/by-uuid.
    static std::shared_ptr<const VolumeTable> system();
    // Parses mountinfo text (exposed for tests); uuids maps a device number to a UUID.
    static std::vector<Volume> parseMountInfo(std::string_view text,
                                              const std::vector<std::pair<std::uint64_t, std::string>>& uuids);
};

class FixedVolumeTable : public VolumeTable {
public:
    explicit FixedVolumeTable(std::vector<Volume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<Volume> volumes() const override { return volumes_; }

private:
    std::vector<Volume> volumes_;
};

}  // namespace quorin::bookmarks
