#pragma once
// Something the scan that made a results store could not read, kept in the store with its groups:
// a location it could not walk, or a file whose content it could not read, with the reason in
// words. A scan lists only the first of many unread files: one more record without a path stands
// for those it left unnamed, with their number. Archived as "QNScanGap" with "kind" (1 a location,
// 2 files), "path" (the path's bytes; absent for the unnamed files), "reason" and "count" (how many
// files the record stands for: 1 for a named one). Immutable.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ScanGap final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNScanGap";
    static constexpr const char* kKindKey = "kind";
    static constexpr const char* kPathKey = "path";
    static constexpr const char* kReasonKey = "reason";
    static constexpr const char* kCountKey = "count";

    enum class Kind : std::int64_t { locationNotScanned = 1, filesNotRead = 2 };

    static std::shared_ptr<const ScanGap> locationNotScanned(std::filesystem::path path, std::string reason);
    static std::shared_ptr<const ScanGap> fileNotRead(std::filesystem::path path, std::string reason);
    static std::shared_ptr<const ScanGap> filesNotNamed(std::int64_t count);

    ScanGap(Kind kind, std::filesystem::path path, std::string reason, std::int64_t count);

    Kind kind() const { return kind_; }
    // Empty for the files left unnamed.
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    std::int64_t count() const { return count_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails with another kind, or a count below 1 (or above 1 with a path).
    static Result<std::shared_ptr<ScanGap>> decode(archive::Decoder& decoder);

    static void registerArchiveClass(archive::ClassRegistry& registry);

private:
    Kind kind_;
    std::filesystem::path path_;
    std::string reason_;
    std::int64_t count_;
};

using ScanGapPtr = std::shared_ptr<const ScanGap>;

}  // namespace quorin
