#pragma once
// "statistics.plist": the statistics record as a keyed archive. The name is the one every edition
// has always used; the content is our keyed archive (platform/archive): a root object of class
// kRootClassName holding the store, of class StatisticianStore.StatisticianStore, under
// "statistics". A store record named "AchievementsWorkflow.StatisticianStore", as older files
// have it, reads as a StatisticianStore.
//
// Reading treats the file as hostile: it is opened without following a link and never blocking,
// refused unread when it is not a regular file or is larger than kMaximumSize, and decoded with an
// allow-list of these three class names only, a registry of this file's own, and caps on depth and
// objects. Per member, the store's own rules apply (StatisticianStore.h).
//
// Writing replaces the file atomically (fs::replaceFileContents): a new file beside it, created
// O_EXCL|O_NOFOLLOW with mode 0600, written, flushed, renamed over it, so a crash leaves the old
// file or the new one. The folder must exist. What a write stopped before its rename leaves is
// removed by the next start (removeLeftoverTemporaries).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>

#include "StatisticianStore/Sources/StatisticianStore.h"
#include "platform/archive/Archive.h"
#include "platform/error/Result.h"
#include "platform/fs/SystemCalls.h"

namespace quorin {

// The keys a decode passed over because their values were of another kind (handed to the store's
// decoder through the decode's context).
struct StatisticsDecodeReport {
    std::vector<std::string> refusedKeys;
};

class StatisticsFile {
public:
    static constexpr const char* kFileName = "statistics.plist";
    static constexpr const char* kRootKey = "statistics";
    static constexpr const char* kRootClassName = "StatisticianStore.StatisticsArchive";
    static constexpr std::size_t kMaximumSize = 1u << 20;
    // A damaged file is renamed "<name><kDamagedInfix><UTC time>".
    static constexpr const char* kDamagedInfix = ".corrupt-";

    static constexpr const char* kErrorDomain = "StatisticianStore.StatisticsFile";
    enum ErrorCode : std::int64_t {
        notRegularFile = 1,  // a folder, a FIFO, a device...
        tooLarge = 2,        // over kMaximumSize; not read
        noStatistics = 3,    // the archive decodes but holds no store under kRootKey
    };

    using LogSink = std::function<void(const std::string&)>;

    struct Reading {
        enum class Status { missing, damaged, restored };
        Status status = Status::missing;
        StatisticianStorePtr store;  // restored only
        std::optional<Error> error;  // damaged only: why
    };

    static Result<archive::Bytes> encode(const StatisticianStore& store);
    // The store in `bytes`; `log` gets one line per member passed over.
    static Result<StatisticianStorePtr> decode(const archive::Bytes& bytes, const LogSink& log = {});
    // Missing (no file), damaged (any other failure to read or decode) or restored.
    static Reading read(const std::filesystem::path& url, const LogSink& log = {});
    static Result<void> write(const std::filesystem::path& url, const archive::Bytes& bytes,
                              std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls());

    // Renames a damaged file out of the way, never replacing anything, as
    // "<name>.corrupt-<yyyyMMddTHHmmssZ>" (with "-2", "-3"… when taken); gives where it went.
    static Result<std::filesystem::path> setAsideDamaged(const std::filesystem::path& url,
                                                         const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                                         std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls());
    // Removes the new files that writes of `url` stopped before their renames left beside it; gives
    // how many went.
    static std::size_t removeLeftoverTemporaries(const std::filesystem::path& url);
};

// One log line per distinct error of a job (its domain and code): a write that fails the same way
// after every update (a read-only folder) says so once. Safe from any thread.
class DistinctErrorLog {
public:
    explicit DistinctErrorLog(StatisticsFile::LogSink sink) : sink_(std::move(sink)) {}
    // True when the line was written (the error had not been logged before).
    bool log(const Error& error, const std::string& job);

private:
    StatisticsFile::LogSink sink_;
    std::mutex mutex_;
    std::set<std::string> logged_;
};

}  // namespace quorin
