#pragma once
// KQDownloadSourceTracker: the download that brought the running copy of the application here.
//
// The copy is marked by its origin attribute: on the single-file package that runs us (the
// AppImage named by $APPIMAGE) when there is one, else on the program itself (/proc/self/exe).
// Then, over the events of the quarantine's database:
//   1. with a marked URL, the newest event of that download (same URL) is the answer: it also
//      names the agent that fetched it;
//   2. with a marked URL that no event records, an entry made of the URL alone;
//   3. without a mark, the newest event whose URL names this product ("quorin", any hyphens,
//      underscores or blanks, "2", in any letter case).
// Newest first is a stable sort on the timestamp, so events of equal time keep the database's
// order. No process is started; nothing is cached (each call reads again), so callers keep the
// result. Used by one thread at a time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantine.h"
#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantineEntry.h"

namespace quorin {

class KQDownloadSourceTracker {
public:
    // Where the running copy lives.
    struct RunningCopy {
        std::optional<std::filesystem::path> package;  // the single-file package, if any
        std::filesystem::path executable;
        static RunningCopy current();  // $APPIMAGE when it is an absolute path, /proc/self/exe
    };
    using EntryFilter = std::function<bool(const KQQuarantineEntry&)>;

    explicit KQDownloadSourceTracker(KQQuarantine quarantine, RunningCopy copy = RunningCopy::current())
        : quarantine_(std::move(quarantine)), copy_(std::move(copy)) {}

    const KQQuarantine& quarantine() const { return quarantine_; }

    std::optional<KQQuarantineEntry> installSourceEntry() const;

    // The steps, open for tests.
    std::optional<std::string> markedOriginURL() const;
    static EntryFilter downloadEventFilter(const std::string& originURL);
    static EntryFilter regexNameFilter();
    // The entries the filter keeps, newest first (stable), and the first of them.
    static std::optional<KQQuarantineEntry> filterEvent(const std::vector<KQQuarantineEntry>& entries,
                                                        const EntryFilter& filter);

private:
    KQQuarantine quarantine_;
    RunningCopy copy_;
};

}  // namespace quorin
