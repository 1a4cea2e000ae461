#pragma once
// SymlinkTargetPathEquivalenceInfo: the key of symbolic links, the target path exactly as stored in
// the link (a relative target stays relative; the target need not exist). Targets compare as bytes:
// a target that is not UTF-8 is a key like any other, and two texts that merely look alike are two
// keys.

#include <filesystem>
#include <memory>
#include <string>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"

namespace quorin {

class SymlinkTargetPathEquivalenceInfo final : public DirectoryMatchChild {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::symlinkTargetPath;
    using Criterion = std::string;

    explicit SymlinkTargetPathEquivalenceInfo(std::string path) : path_(std::move(path)) {}
    static std::shared_ptr<const SymlinkTargetPathEquivalenceInfo> make(std::string path) {
        return std::make_shared<const SymlinkTargetPathEquivalenceInfo>(std::move(path));
    }
    // Reads the target of the link at `linkUrl` inside one disk-accessing session, the whole target
    // however long. Null when access is refused, the link cannot be read or its target is empty.
    static std::shared_ptr<const SymlinkTargetPathEquivalenceInfo> makeFromLink(
        const std::filesystem::path& linkUrl, DiskAdmission& admission = defaultDiskAdmission());

    EquivalenceKind kind() const override { return staticKind; }
    const std::string& path() const { return path_; }
    const Criterion& criterion() const { return path_; }
    std::int64_t childHash() const override { return static_cast<std::int64_t>(std::hash<std::string>{}(path_)); }

    friend bool operator==(const SymlinkTargetPathEquivalenceInfo& a, const SymlinkTargetPathEquivalenceInfo& b) {
        return a.path_ == b.path_;
    }

private:
    std::string path_;
};

}  // namespace quorin
