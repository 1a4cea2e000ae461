#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"

#include <array>
#include <utility>

#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileModel/Sources/CoreData/SecureUnarchiveFromDataTransformer.h"
#include "FileModel/Sources/FileModelModule.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

namespace {

const std::array<std::pair<EquivalenceKind, const char*>, 8>& legacyTable() {
    static const std::array<std::pair<EquivalenceKind, const char*>, 8> table{{
        {EquivalenceKind::exactHash, "QNExactHashEquivalenceInfo"},
        {EquivalenceKind::exactAudioHash, "QNExactAudioHashEquivalenceInfo"},
        {EquivalenceKind::exactApp, "QNExactApplicationEquivalenceInfo"},
        {EquivalenceKind::similarImage, "QNPerceptualImageEquivalenceInfo"},
        {EquivalenceKind::similarAudio, "QNMetadataAudioEquivalenceInfo"},
        {EquivalenceKind::similarApp, "QNSimilarApplicationEquivalenceInfo"},
        {EquivalenceKind::symlinkTargetPath, "QNSymlinkTargetPathEquivalenceInfo"},
        {EquivalenceKind::directory, "QNDirectoryEquivalenceInfo"},
    }};
    return table;
}

// One legacy class: its kind is fixed by the table row it was decoded under.
class LegacyEquivalenceInfo final : public QNEquivalenceInfo {
public:
    LegacyEquivalenceInfo(EquivalenceKind kind, std::string className)
        : kind_(kind), className_(std::move(className)) {}

    EquivalenceKind equivalenceKind() const override { return kind_; }
    std::string archiveClassName() const override { return className_; }

private:
    EquivalenceKind kind_;
    std::string className_;
};

}  // namespace

std::string QNEquivalenceInfo::archiveClassName() const { return kArchiveClassName; }

Result<void> QNEquivalenceInfo::encode(archive::Encoder&) const { return {}; }

const std::vector<std::string>& QNEquivalenceInfo::legacyClassNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& [kind, name] : legacyTable()) result.emplace_back(name);
        return result;
    }();
    return names;
}

std::optional<std::string> QNEquivalenceInfo::legacyClassName(EquivalenceKind kind) {
    for (const auto& [rowKind, name] : legacyTable()) {
        if (rowKind == kind) return std::string(name);
    }
    return std::nullopt;
}

void registerEquivalenceInfoArchiveClasses(archive::ClassRegistry& registry) {
    // The file model registers its transformers when its module is first made; making it here
    // first keeps that registration from replacing the one below later.
    FileModelModule::instance();
    for (const auto& [kind, name] : legacyTable()) {
        registry.add(name, [kind = kind, className = std::string(name)](archive::Decoder&) -> Result<archive::CodablePtr> {
            return archive::CodablePtr(std::make_shared<const LegacyEquivalenceInfo>(kind, className));
        });
    }
    archive::AllowedClasses allowed{kEquivalenceInfoClassName};
    for (const auto& name : QNEquivalenceInfo::legacyClassNames()) allowed.insert(name);
    kv::ValueTransformer::setValueTransformer(std::make_shared<const SecureUnarchiveFromDataTransformer>(std::move(allowed)),
                                              kEquivalenceInfoTransformerName);
}

}  // namespace quorin
