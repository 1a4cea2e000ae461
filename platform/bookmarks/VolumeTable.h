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
    using Volumes = std::shared_ptr<const std::vector<Volume>>;

    virtual ~VolumeTable() = default;
    // Shared rather than copied: a clean asks for every file it bookmarks.
    virtual Volumes volumes() const = 0;

    // The running system: /proc/self/mountinfo, UUIDs from /dev/disk/by-uuid.
    static std::shared_ptr<const VolumeTable> system();
    // Parses mountinfo text (exposed for tests); uuids maps a device number to a UUID.
    static std::vector<Volume> parseMountInfo(std::string_view text,
                                              const std::vector<std::pair<std::uint64_t, std::string>>& uuids);
};

class FixedVolumeTable : public VolumeTable {
public:
    explicit FixedVolumeTable(std::vector<Volume> volumes)
        : volumes_(std::make_shared<const std::vector<Volume>>(std::move(volumes))) {}
    Volumes volumes() const override { return volumes_; }

private:
    Volumes volumes_;
};

}  // namespace quorin::bookmarks
