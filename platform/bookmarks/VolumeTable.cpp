#include "platform/bookmarks/VolumeTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace quorin::bookmarks {

namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescape(std::string_view field) {
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            result.push_back(static_cast<char>(std::stoi(std::string(field.substr(i + 1, 3)), nullptr, 8)));
            i += 3;
        } else {
            result.push_back(field[i]);
        }
    }
    return result;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const auto end = line.find(' ', i);
        const auto stop = end == std::string_view::npos ? line.size() : end;
        if (stop > i) result.push_back(line.substr(i, stop - i));
        i = stop;
    }
    return result;
}

std::vector<std::pair<std::uint64_t, std::string>> systemUuids() {
    std::vector<std::pair<std::uint64_t, std::string>> uuids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-uuid", error)) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            uuids.emplace_back(static_cast<std::uint64_t>(info.st_rdev), entry.path().filename().string());
        }
    }
    return uuids;
}

// Read again only when the mount table may have changed: a bookmark is made for every file a clean
// moves, and reading /proc/self/mountinfo and stating every UUID link each time was the largest
// cost of a clean of many small files. The kernel tells a change of the mounts to poll() on an open
// mountinfo as POLLPRI/POLLERR (proc(5)). A forked child (which would share the poll state with its
// parent, and may enter a mount namespace of its own) opens it again at its first reading; a
// process that enters another mount namespace after its first reading is not followed.
class SystemVolumeTable : public VolumeTable {
public:
    ~SystemVolumeTable() override {
        if (mountInfo_ >= 0) ::close(mountInfo_);
    }

    Volumes volumes() const override {
        std::lock_guard lock(mutex_);
        if (!volumes_ || mountsMayHaveChanged()) volumes_ = std::make_shared<const std::vector<Volume>>(readVolumes());
        return volumes_;
    }

private:
    bool mountsMayHaveChanged() const {
        if (mountInfo_ < 0 || ::getpid() != opener_) return true;
        pollfd watch{mountInfo_, POLLPRI, 0};
        if (::poll(&watch, 1, 0) < 0) return true;
        return (watch.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
    }

    std::vector<Volume> readVolumes() const {
        if (mountInfo_ < 0 || ::getpid() != opener_) {
            if (mountInfo_ >= 0) ::close(mountInfo_);
            // Opened before it is read: a change while it is read is told at the next poll.
            mountInfo_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            opener_ = ::getpid();
        }
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream text;
        text << in.rdbuf();
        return parseMountInfo(text.str(), systemUuids());
    }

    mutable std::mutex mutex_;
    mutable Volumes volumes_;
    mutable int mountInfo_ = -1;
    mutable pid_t opener_ = 0;
};

}  // namespace

std::vector<Volume> VolumeTable::parseMountInfo(std::string_view text,
                                                const std::vector<std::pair<std::uint64_t, std::string>>& uuids) {
    std::vector<Volume> volumes;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const auto parts = fields(line);
        if (parts.size() < 5) continue;
        const auto colon = parts[2].find(':');
        if (colon == std::string_view::npos) continue;
        unsigned major = 0;
        unsigned minor = 0;
        try {
            major = static_cast<unsigned>(std::stoul(std::string(parts[2].substr(0, colon))));
            minor = static_cast<unsigned>(std::stoul(std::string(parts[2].substr(colon + 1))));
        } catch (...) {
            continue;  // a line we cannot read is skipped, never fatal
        }
        Volume volume;
        volume.device = static_cast<std::uint64_t>(makedev(major, minor));
        volume.root = unescape(parts[3]);
        volume.mountPoint = unescape(parts[4]);
        for (const auto& [device, uuid] : uuids) {
            if (device == volume.device) volume.uuid = uuid;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::shared_ptr<const VolumeTable> VolumeTable::system() {
    static const auto table = std::make_shared<SystemVolumeTable>();
    return table;
}

}  // namespace quorin::bookmarks
