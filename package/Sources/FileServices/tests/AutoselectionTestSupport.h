#pragma once
// Groups of copies for the auto-selector's tests: each copy is a file at a path, detected as the
// scanning service would detect it, and handed to the auto-selector with its differences shared.

#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/Autoselection/Autoselector.h"
#include "FileServices/Sources/Differences/DifferencesDetection.h"
#include "FileServices/tests/DifferencesTestSupport.h"

namespace autoselectiontest {

using namespace quorin;
using differencestest::dateAt;
using differencestest::FakeNodeFacts;

inline const std::shared_ptr<const TZURLResolver>& resolver() {
    static const auto shared = std::make_shared<const TZURLResolver>(FileUrl("/home/someone", true), FileUrl("/", true));
    return shared;
}

// A writable file found in an accessible scan location.
inline FakeNodeFacts fileAt(const std::string& path) {
    FakeNodeFacts facts;
    facts.fullPath = path;
    facts.components = resolver()->abbreviatedPathComponentsForPath(path);
    facts.name = facts.components.back();
    return facts;
}

struct DetectedGroup {
    std::vector<NodeDifferencesInfoPtr> records;
    Autoselector::Infos infos;
    EquivalenceDifferencesInfo differencesInfo;

    // The differences of the copy with this identifier (identifiers are 1, 2, … in input order).
    DuplicateDifferences& differencesOf(std::int64_t identifier) const { return infos.at(identifier - 1)->differences(); }
};

// Identifiers 1, 2, … in the given order.
inline DetectedGroup detect(std::vector<std::shared_ptr<const DuplicateNodeFacts>> copies, EquivalenceKind kind = EquivalenceKind::exactHash) {
    DetectedGroup group;
    for (auto& facts : copies) {
        const auto identifier = static_cast<std::int64_t>(group.records.size() + 1);
        group.records.push_back(std::make_shared<NodeDifferencesInfo>(identifier, std::move(facts), kind, std::nullopt));
    }
    group.differencesInfo = detectDifferenceInNodeInfos(group.records);
    for (const auto& record : group.records) {
        // The record owns the differences; the info shares them, as a stored copy would.
        std::shared_ptr<DuplicateDifferences> shared(record, &record->differences);
        std::shared_ptr<const DuplicateNodeFacts> node(record, &record->node());
        group.infos.push_back(std::make_shared<NodeAutoselectionInfo>(record->identifier(), node, kind, shared));
    }
    return group;
}

inline DetectedGroup detect(std::vector<FakeNodeFacts> copies, EquivalenceKind kind = EquivalenceKind::exactHash) {
    std::vector<std::shared_ptr<const DuplicateNodeFacts>> shared;
    for (auto& facts : copies) shared.push_back(std::make_shared<FakeNodeFacts>(std::move(facts)));
    return detect(std::move(shared), kind);
}

inline std::shared_ptr<ExtendedAutoselectionRules> rules() { return ExtendedAutoselectionRules::make(); }

inline SmartSelectionRuleInfoPtr enabled(SmartSelectionRule::Kind kind, bool isEnabled = true) {
    return std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::simple(kind), isEnabled);
}

}  // namespace autoselectiontest
