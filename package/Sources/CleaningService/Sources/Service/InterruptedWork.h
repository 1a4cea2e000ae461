#pragma once
// The mark a clean or a put back keeps beside its store file ("<store>.running") from before it
// touches its first file until it ends: a mark found at a launch tells of a run that a crash or a
// kill stopped, and holds what reconciling that store needs (the kind of run, the clean ID, the
// cleaning rules and the scan locations its copies' paths are made from), whether or not the
// session was saved for that launch.
//
// The mark is written whole to a new file, synced, and renamed over the one before, so it is
// read either whole or not at all. Its calls go through the FileOps given (fault-injecting in
// tests).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/fs/FileOps.h"

namespace quorin {

struct InterruptedWork {
    enum class Kind { clean, putBack };
    Kind kind = Kind::clean;
    std::int64_t cleanID = 0;
    std::shared_ptr<const CleaningRules> rules;  // a clean's
    std::vector<ScanLocationPtr> scanLocations;
};

std::filesystem::path interruptedWorkMarkBeside(const std::filesystem::path& storeFile);
// Made durable before the run's first change of a file.
Result<void> markInterruptibleWork(const fs::FileOps& ops, const std::filesystem::path& storeFile, const InterruptedWork& work);
// The run ended: the mark goes.
void clearInterruptibleWork(const fs::FileOps& ops, const std::filesystem::path& storeFile);
// The mark a stopped run left; none when there is none or it cannot be read whole.
std::optional<InterruptedWork> readInterruptedWork(const fs::FileOps& ops, const std::filesystem::path& storeFile);

}  // namespace quorin
