#pragma once
// A guard folder in a private temporary folder, the guard file's bytes read and written the way
// another launch would see them (not through the mapping under test), and a logger that keeps
// what it was given.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/CrashGuard/MonitorGuardFile.h"
#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::crashguardtest {

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct StoredCounts {
    std::int64_t ongoing = 0;
    std::int64_t consecutive = 0;
    friend bool operator==(const StoredCounts&, const StoredCounts&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredCounts& counts) {
    return out << counts.ongoing << "/" << counts.consecutive;
}

// The file's layout: "Q2MONGRD", version 1, a zero, then the two counts (native byte order).
inline std::string guardFileBytes(std::int64_t ongoing, std::int64_t consecutive, const char* magic = "Q2MONGRD",
                                  std::uint32_t version = 1) {
    std::string bytes(MonitorGuardFile::kFileSize, '\0');
    std::memcpy(bytes.data(), magic, 8);
    std::memcpy(bytes.data() + 8, &version, sizeof version);
    std::memcpy(bytes.data() + 16, &ongoing, sizeof ongoing);
    std::memcpy(bytes.data() + 24, &consecutive, sizeof consecutive);
    return bytes;
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What the next launch would find in the file; none when it is no guard file of this layout.
inline std::optional<StoredCounts> readStoredCounts(const std::filesystem::path& file) {
    const std::string bytes = readBytes(file);
    if (bytes.size() != MonitorGuardFile::kFileSize || bytes.compare(0, 8, "Q2MONGRD") != 0) return std::nullopt;
    StoredCounts counts;
    std::memcpy(&counts.ongoing, bytes.data() + 16, sizeof counts.ongoing);
    std::memcpy(&counts.consecutive, bytes.data() + 24, sizeof counts.consecutive);
    return counts;
}

class RecordingLog {
public:
    RecordingLog()
        : logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [this](std::string_view entry) {
                                      std::lock_guard lock(mutex_);
                                      entries_.emplace_back(entry);
                                  }}) {
        clear();  // the logger's own word that it keeps no file
    }
    Logger& logger() { return logger_; }
    // Each entry without its time stamp: "author:  message\n" and any continuation lines.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : entries_) {
            const auto end = entry.find("] ");
            out.push_back(entry.front() == '[' && end != std::string::npos ? entry.substr(end + 2) : entry);
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    Logger logger_;
};

class GuardFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path file() const { return folder_.path() / MonitorGuardFile::kFileName; }
    void plant(std::int64_t ongoing, std::int64_t consecutive) const { writeBytes(file(), guardFileBytes(ongoing, consecutive)); }
    std::optional<StoredCounts> stored() const { return readStoredCounts(file()); }

    QNDuplicatesMonitorCrashHandler::Options options(Logger& logger, ApplicationTermination* termination = nullptr) const {
        QNDuplicatesMonitorCrashHandler::Options options;
        options.guardFolder = path();
        options.logger = &logger;
        options.termination = termination;
        return options;
    }

private:
    xdg::TemporaryFolder folder_{"quorin-guard"};
};

}  // namespace quorin::crashguardtest
