#pragma once
// Decides, for one group of copies, which copy stays as the original, which copies are
// pre-selected for removal, and which other selections the user may switch the group to.
//
// Every copy first gets a mode (may it be selected automatically at all), then a score: for an
// exact group a sum of fixed weights for what makes a copy worth keeping (an application folder,
// a media library, a rating, being loved) or worth removing (copy words and numbers in its path,
// an always-select location, the smart-selection rules that prefer to select it); for a similar
// group the smart-selection rules alone. A copy whose score is below the group's best and whose
// mode is alwaysSelect or regular is selected; lastOrderSelect and neverSelect copies never are.
// When all scores are equal (or every copy is alwaysSelect), the copy with the smallest path is
// marked as a deterministic stand-in for a random pick and, if the rules allow it, wins.
//
// No configuration offered (automatic, manual, newer, older, random) selects a neverSelect copy:
// one under a never-select folder, one that is not writable, or one whose scan location did not
// resolve. None selects every copy of a group, and none leaves only copies that cannot be kept
// (canBeKeptCopy(): not accessible, such as a copy whose node did not decode) while the group has
// one that can: such a selection selects nothing instead.
//
// The copies' order decides ties: the original is the first copy in input order that the
// automatic selection leaves unselected and that can be kept. Each run first clears the two random
// marks on every copy, so running twice over the same copies gives the same answer.
//
// One auto-selector serves one pass over many groups, from one thread at a time: the location
// rules and the folder tables are worked out once when it is made. The rules are copied then, so
// later changes of the caller's rules do not reach a pass under way.
//
// Cost per group: O(copies × (path depth + smart-selection rules)); every copy is scored at most
// twice.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileServices/Sources/Autoselection/AutoselectionConfig.h"
#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"
#include "FileServices/Sources/Autoselection/NodeAutoselectionInfo.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

class Autoselector final : public LoggingObject {
public:
    using Infos = std::vector<NodeAutoselectionInfoPtr>;
    using Identifiers = std::vector<std::int64_t>;

    // What the automatic selection made of a group, identifiers in input order.
    struct Selection {
        bool scoresDiffer = false;
        Identifiers all;
        Identifiers selected;
        Identifiers unselected;
    };

    Autoselector(std::shared_ptr<const TZURLResolver> resolver, const ExtendedAutoselectionRules& rules);

    std::string logAuthor() const override { return "Autoselector"; }

    // One line per smart-selection rule, in order: a tab, the rule's text, " - ", then "enabled"
    // or "disabled"; lines joined by line breaks with none at the end. "none" without rules.
    std::string reportOfSmartSelectionRules() const;

    // The whole decision for one group; sets every info's mode and directory bonus and the random
    // marks on the copies' differences. An empty group gives an empty result.
    DetectedSelectonConfigurations detectSelectionConfigurations(const Infos& infos,
                                                                 const EquivalenceDifferencesInfo& differencesInfo);

    // --- The steps, for callers that need one of them alone.
    AutoselectionMode autoselectionMode(const NodeAutoselectionInfo& info) const;
    double sumOfBonusesForBeingInDirectory(const NodeAutoselectionInfo& info) const;
    // Reads the info's mode and directory bonus, so those come first.
    double score(const NodeAutoselectionInfo& info, const EquivalenceDifferencesInfo& differencesInfo) const;
    // Scores the infos as they are (modes and bonuses set) and may set the random marks.
    Selection selectDuplicates(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const;

private:
    struct Stat;
    using Components = TZURLResolver::Components;

    // The copy's path components as the folder tables spell them.
    Components tablePathComponents(const NodeAutoselectionInfo& info) const;
    AutoselectionMode autoselectionMode(const NodeAutoselectionInfo& info, const Components& tableComponents) const;
    double sumOfBonusesForBeingInDirectory(const Components& tableComponents) const;
    Stat collectScores(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const;
    Stat evaluate(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const;
    double smartSelectionRulesScore(const NodeAutoselectionInfo& info, const EquivalenceDifferencesInfo& differencesInfo) const;
    double patternScore(const PathComponentPattern& pattern) const;
    std::vector<SelectionConfiguration> availableConfigurations(const Infos& infos, const Selection& selection,
                                                                const EquivalenceDifferencesInfo& differencesInfo) const;

    std::shared_ptr<const TZURLResolver> resolver_;
    std::shared_ptr<const ExtendedAutoselectionRules> rules_;
    const AutoselectionConfig& config_;
    std::vector<Components> lastOrderSelectionDirectoryPathComponens_;
    std::vector<std::pair<Components, double>> bonusesForBeingInDirectoryByDirectoryPathComponents_;
    std::shared_ptr<ExtendedAutoselectionRules::SelectionTree> prefixTreeOfPathComponentWithSelectionRule_;
};

}  // namespace quorin
