#include "FileServices/Sources/ResultsStore/ScanGap.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

std::shared_ptr<const ScanGap> ScanGap::locationNotScanned(std::filesystem::path path, std::string reason) {
    return std::make_shared<const ScanGap>(Kind::locationNotScanned, std::move(path), std::move(reason), 1);
}

std::shared_ptr<const ScanGap> ScanGap::fileNotRead(std::filesystem::path path, std::string reason) {
    return std::make_shared<const ScanGap>(Kind::filesNotRead, std::move(path), std::move(reason), 1);
}

std::shared_ptr<const ScanGap> ScanGap::filesNotNamed(std::int64_t count) {
    return std::make_shared<const ScanGap>(Kind::filesNotRead, std::filesystem::path(), std::string(), count);
}

ScanGap::ScanGap(Kind kind, std::filesystem::path path, std::string reason, std::int64_t count)
    : kind_(kind), path_(std::move(path)), reason_(std::move(reason)), count_(count) {}

Result<void> ScanGap::encode(archive::Encoder& encoder) const {
    tzEncodeInt64(encoder, static_cast<std::int64_t>(kind_), kKindKey);
    if (!path_.empty()) {
        const auto& bytes = path_.native();
        encoder.encodeData(kPathKey, archive::Bytes(bytes.begin(), bytes.end()));
    }
    tzEncodeObject(encoder, reason_, kReasonKey);
    tzEncodeInt64(encoder, count_, kCountKey);
    return {};
}

Result<std::shared_ptr<ScanGap>> ScanGap::decode(archive::Decoder& decoder) {
    auto kind = decoder.decodeInt64(kKindKey);
    if (!kind.ok()) return kind.error();
    if (*kind != static_cast<std::int64_t>(Kind::locationNotScanned) && *kind != static_cast<std::int64_t>(Kind::filesNotRead)) {
        return archiveError(archive::kOutOfRange, "unknown kind of scan gap");
    }
    auto path = decoder.decodeData(kPathKey);
    if (!path.ok()) return path.error();
    auto reason = tzDecodeOptionalString(decoder, kReasonKey);
    if (!reason.ok()) return reason.error();
    auto count = decoder.decodeInt64(kCountKey);
    if (!count.ok()) return count.error();
    if (*count < 1 || (*path && *count != 1)) return archiveError(archive::kOutOfRange, "scan gap count out of range");
    std::filesystem::path gapPath;
    if (*path) gapPath = std::string((*path)->begin(), (*path)->end());
    return std::make_shared<ScanGap>(static_cast<Kind>(*kind), std::move(gapPath), reason->value_or(std::string()), *count);
}

void ScanGap::registerArchiveClass(archive::ClassRegistry& registry) { registry.add<ScanGap>(kArchiveClassName); }

}  // namespace quorin
