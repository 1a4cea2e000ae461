#pragma once

// Building blocks the whole-scan tests share: files written into a temporary tree, a request for
// one folder with access granted, the groups of a result as sets of paths, and a log kept in memory.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ScanningService/Sources/Task/ScanningService.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin::scantest {

using Group = std::set<std::string>;
using Groups = std::set<Group>;

constexpr std::size_t kMiB = 1024 * 1024;

void write(const std::filesystem::path& path, const std::string& content);

// Deterministic content that differs with the seed.
std::string pattern(std::size_t size, char seed);

// Rules that let every file take part (size threshold 0); other rules are the defaults.
std::shared_ptr<ExtendedScanRules> rulesWithoutSizeThreshold();

// A scan of one folder the user picked: access to it was granted, as a bookmark would grant it.
ScanningServiceRequest requestFor(const std::filesystem::path& root);
// The same for several folders, in the order given.
ScanningServiceRequest requestFor(const std::vector<std::filesystem::path>& roots);

// The groups of one kind, each member as its path relative to root.
Groups groupsOfKind(const ScanningServiceResult& result, EquivalenceKind kind, const std::filesystem::path& root);

inline Groups exactGroups(const ScanningServiceResult& result, const std::filesystem::path& root) {
    return groupsOfKind(result, EquivalenceKind::exactHash, root);
}

// Every phase the task sent, in order.
class StatusRecorder {
public:
    void attach(const ScanningTask& task);
    std::vector<ScanningPhase> phases() const;

private:
    mutable std::mutex mutex_;
    std::vector<ScanningPhase> phases_;
};

// A logger that writes no file and keeps its entries for the test.
class CapturedLog {
public:
    CapturedLog();
    Logger& logger() { return logger_; }
    std::string text();
    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }

private:
    std::mutex mutex_;
    std::string text_;
    Logger logger_;
};

}  // namespace quorin::scantest
