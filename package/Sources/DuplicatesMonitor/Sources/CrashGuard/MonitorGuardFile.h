#pragma once
// The crash guard's two counters, in a small file of their own mapped into the process:
// "<state home>/<base identifier>/monitor-guard" (folder 0700, file 0600).
//
// Why not the settings file: it is rewritten whole (temp + rename) and its writes are debounced,
// so a count written just before a crash would be lost exactly when it matters, and a rewrite per
// store block would cost far more than the block. Here each change is one atomic store into a
// shared mapping: the kernel's page cache keeps it when the process dies in any way (abort,
// SIGKILL), with no write(2) and no fsync per change. Only a power cut can lose the last changes,
// and then the run did not crash inside monitor work anyway.
//
// Layout (native byte order, 32 bytes): 8-byte magic "Q2MONGRD", uint32 version 1, uint32 zero,
// int64 ongoing monitor operations, int64 consecutive crashes inside monitor work.
//
// The file is outside input: one that is short or long, of another magic or version, not a
// regular file, not the user's, unreadable, or a symbolic link (never followed) is replaced by a
// new file with both counts 0, and the opening says why. A negative count reads as 0; changes
// saturate at 0 and INT64_MAX. When no file can be made the counts live in memory for the run.
//
// Thread-safe: every read and change is atomic. Not guarded against another process truncating
// the file while it is mapped (the next access would fault); the folder is the user's own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorin {

class MonitorGuardFile {
public:
    static constexpr const char* kFileName = "monitor-guard";
    // The names the two counters had as settings; they name the fields, nothing is stored there.
    static constexpr const char* kOngoingDMOperationsCountKey = "DuplicatesMonitorCrashHandler.ongoingDMOperationsCount";
    static constexpr const char* kConsecutiveDMCrashesCountKey = "DuplicatesMonitorCrashHandler.consecutiveDMCrashesCount";
    static constexpr std::size_t kFileSize = 32;

    enum class Counter { ongoingDMOperations, consecutiveDMCrashes };

    struct Opened;
    // Opens (or makes) the file in `folder`, making the folder 0700 when missing. A file that had
    // to be replaced, or could not be made, leaves a notice for the log.
    static Opened open(const std::filesystem::path& folder);
    // Counts kept in memory only (no file).
    static MonitorGuardFile inMemory();

    ~MonitorGuardFile();
    MonitorGuardFile(MonitorGuardFile&& other) noexcept;
    MonitorGuardFile& operator=(MonitorGuardFile&& other) noexcept;
    MonitorGuardFile(const MonitorGuardFile&) = delete;
    MonitorGuardFile& operator=(const MonitorGuardFile&) = delete;

    // The file the counts live in; none when they live in memory.
    const std::optional<std::filesystem::path>& path() const { return path_; }

    std::int64_t value(Counter counter) const;
    // A negative value is stored as 0.
    void set(Counter counter, std::int64_t value);
    // Add or take one, saturating; a negative stored value counts as 0.
    void increment(Counter counter);
    void decrement(Counter counter);

private:
    MonitorGuardFile(void* mapping, std::optional<std::filesystem::path> path);
    std::int64_t* field(Counter counter) const;

    void* mapping_ = nullptr;
    std::optional<std::filesystem::path> path_;
};

struct MonitorGuardFile::Opened {
    MonitorGuardFile file;
    std::optional<std::string> notice;
};

}  // namespace quorin
