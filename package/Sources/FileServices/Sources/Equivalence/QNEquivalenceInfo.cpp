/*
 * Ties eight archived class names to their kinds through one table, from which the name list, the
 * lookup by kind and the decoder registration are all derived. Once registered, a decoder creates
 * a LegacyEquivalenceInfo with the kind and name of its row, so one C++ class stands in for all
 * eight archived ones. Callers see it through the abstract base and ask it for the kind.
 */
#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"

#include <array>
#include <utility>

#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"

namespace quorin {

namespace {

// Names are paired by position, so reordering the file model's list would attach them to the wrong
// kinds without a compile error. The index is not the enum value: symlinkTargetPath is 8 in the
// enum but uses name 6, because the two size kinds have no row.
const std::array<std::pair<EquivalenceKind, const char*>, 8>& legacyTable() {
    // In the order of the file model's list of their names.
    static const std::array<std::pair<EquivalenceKind, const char*>, 8> table{{
        {EquivalenceKind::exactHash, kLegacyEquivalenceInfoClassNames[0]},
        {EquivalenceKind::exactAudioHash, kLegacyEquivalenceInfoClassNames[1]},
        {EquivalenceKind::exactApp, kLegacyEquivalenceInfoClassNames[2]},
        {EquivalenceKind::similarImage, kLegacyEquivalenceInfoClassNames[3]},
        {EquivalenceKind::similarAudio, kLegacyEquivalenceInfoClassNames[4]},
        {EquivalenceKind::similarApp, kLegacyEquivalenceInfoClassNames[5]},
        {EquivalenceKind::symlinkTargetPath, kLegacyEquivalenceInfoClassNames[6]},
        {EquivalenceKind::directory, kLegacyEquivalenceInfoClassNames[7]},
    }};
    return table;
}

// One legacy class: its kind is fixed by the table row it was decoded under.
class LegacyEquivalenceInfo final : public QNEquivalenceInfo {
public:
    LegacyEquivalenceInfo(EquivalenceKind kind, std::string className)
        : kind_(kind), className_(std::move(className)) {}

    EquivalenceKind equivalenceKind() const override { return kind_; }
    // Returns the name the instance was decoded under, where the base would give one name for all
    // eight.
    std::string archiveClassName() const override { return className_; }

private:
    EquivalenceKind kind_;
    std::string className_;
};

}  // namespace

std::string QNEquivalenceInfo::archiveClassName() const { return kArchiveClassName; }

// Succeeds without writing a key, as there are no fields to store.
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
    for (const auto& [kind, name] : legacyTable()) {
        // The captures own a copy of the kind and of the name, so the decoder does not depend on
        // the loop's bindings. Its decoder argument stays unused because the class name alone
        // settles the result.
        registry.add(name, [kind = kind, className = std::string(name)](archive::Decoder&) -> Result<archive::CodablePtr> {
            return archive::CodablePtr(std::make_shared<const LegacyEquivalenceInfo>(kind, className));
        });
    }
}

}  // namespace quorin
