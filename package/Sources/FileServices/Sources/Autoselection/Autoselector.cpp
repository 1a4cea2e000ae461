/*
 * Scores the copies of one duplicate group and derives from the scores which copies each selection
 * strategy would remove. detectSelectionConfigurations drives a run: it clears old marks, stores a
 * mode and a directory bonus in each info, scores the group, and builds the configurations on
 * offer. The scoring reads what the earlier steps stored, so their order matters. The infos are
 * shared working state: marks set on their differences during a run change later scores and the
 * random strategy.
 */
#include "FileServices/Sources/Autoselection/Autoselector.h"

#include <algorithm>
#include <optional>
#include <set>

#include "FileServices/Sources/Autoselection/SmartSelectionRulePredicates.h"

namespace quorin {

namespace {

using Flags = DuplicateDifferenceFlags;
using D = EquivalenceDifference;
using Mode = AutoselectionMode;
using Kind = SmartSelectionRule::Kind;

// A folder contains itself and everything below it, compared component by component.
bool isInsideDirectory(const TZURLResolver::Components& directory, const TZURLResolver::Components& path) {
    // The size test has to come first: std::equal is given no end for path and would read beyond a
    // shorter one. Comparing whole components keeps a folder "ab" from counting as inside "a".
    return directory.size() <= path.size() && std::equal(directory.begin(), directory.end(), path.begin());
}

// A difference without a factor, or whose payload yields no bool, counts as false.
bool isTrueFactor(const DuplicateDifferences& differences, D difference) {
    const auto factor = differences.factor(difference);
    const bool* value = factor ? factor->payload<bool>() : nullptr;
    return value && *value;
}

bool canBeKept(const NodeAutoselectionInfo& info) { return canBeKeptCopy(info.differences().flags); }

// The copy with the smallest path among those that can be kept (among all when none can), the
// first one on equal paths: the deterministic pick must never fall on a copy that cannot stay.
const NodeAutoselectionInfo& pathMinimum(const Autoselector::Infos& infos) {
    const bool anyKept = std::any_of(infos.begin(), infos.end(), [](const auto& info) { return canBeKept(*info); });
    const NodeAutoselectionInfo* minimum = nullptr;
    std::string minimumPath;
    for (const auto& info : infos) {
        if (anyKept && !canBeKept(*info)) continue;
        auto path = info->node().path();
        if (!minimum || path < minimumPath) {
            minimum = info.get();
            minimumPath = std::move(path);
        }
    }
    // infos must not be empty, or this dereferences null. With at least one copy a minimum is
    // found, because the filter applies only when some copy passes it.
    return *minimum;
}

}  // namespace

// The result of one scoring pass. The pointers are borrowed from the infos and follow their order;
// the mode is set only when all copies share it.
struct Autoselector::Stat {
    std::vector<std::pair<const NodeAutoselectionInfo*, double>> infosAndScores;
    double maxScore = 0.0;
    double minScore = 0.0;
    std::optional<Mode> singleSelectionModeForAll;
};

// The prefix tree is built from rules_ and resolver_, so both must be initialised before it. The
// folder tables are resolved to components once here, as they stay the same for all groups.
Autoselector::Autoselector(std::shared_ptr<const TZURLResolver> resolver, const ExtendedAutoselectionRules& rules)
    : resolver_(std::move(resolver)),
      rules_(ExtendedAutoselectionRules::makeCopy(rules)),
      config_(AutoselectionConfig::shared()),
      prefixTreeOfPathComponentWithSelectionRule_(rules_->buildPrefixTreeOfPathComponentWithSelectionRule(*resolver_)) {
    for (const auto& path : config_.lastOrderSelectionDirectoryPathes) {
        lastOrderSelectionDirectoryPathComponens_.push_back(resolver_->abbreviatedPathComponentsForPath(path));
    }
    for (const auto& [path, bonus] : config_.bonusesForBeingInDirectoryByDirectoryPath) {
        bonusesForBeingInDirectoryByDirectoryPathComponents_.emplace_back(resolver_->abbreviatedPathComponentsForPath(path), bonus);
    }
}

std::string Autoselector::reportOfSmartSelectionRules() const {
    const auto& infos = rules_->smartSelectionRuleInfos();
    if (infos.empty()) return "none";
    std::string report;
    for (const auto& info : infos) {
        // The separator goes before all entries but the first, so the report does not end in a
        // line break.
        if (!report.empty()) report += '\n';
        report += '\t' + info->description() + " - " + (info->isEnabled() ? "enabled" : "disabled");
    }
    return report;
}

// Uses the same resolver call as the constructor's folder tables, so isInsideDirectory compares
// components of the same form.
Autoselector::Components Autoselector::tablePathComponents(const NodeAutoselectionInfo& info) const {
    return resolver_->abbreviatedPathComponentsForPath(info.node().path());
}

// Convenience overload for a single question; detectSelectionConfigurations resolves the
// components once per copy and passes them to both component overloads.
AutoselectionMode Autoselector::autoselectionMode(const NodeAutoselectionInfo& info) const {
    return autoselectionMode(info, tablePathComponents(info));
}

double Autoselector::sumOfBonusesForBeingInDirectory(const NodeAutoselectionInfo& info) const {
    return sumOfBonusesForBeingInDirectory(tablePathComponents(info));
}

// The first matching test decides, so the order is the priority: the reasons for neverSelect come
// first, then lastOrderSelect, then alwaysSelect. A writable copy in an application folder that
// also has an always-select rule therefore becomes lastOrderSelect, and is not selected
// automatically.
AutoselectionMode Autoselector::autoselectionMode(const NodeAutoselectionInfo& info, const Components& components) const {
    const auto& differences = info.differences();
    const auto flags = differences.flags;
    if (!flags.contains(Flags::accessible)) return Mode::neverSelect;
    if (!rules_->allowSelectionOfMembersOfInvalidMediaLibraries() &&
        !flags.isDisjoint(Flags::memberOfNonDefaultITunesLibrary | Flags::memberOfNonTestedMediaLibrary)) {
        return Mode::neverSelect;
    }
    if (!rules_->allowAutoselectionWithinHardlinkedGroups() && differences.hardlinkedGroupID()) return Mode::neverSelect;
    const auto rule = ExtendedAutoselectionRules::selectionRule(*prefixTreeOfPathComponentWithSelectionRule_,
                                                                info.node().abbreviatedPathComponents());
    if (rule == ExtendedAutoselectionRules::SelectionRule::neverSelect) return Mode::neverSelect;
    if (!flags.contains(Flags::writable)) return Mode::neverSelect;
    // The presence of a cloud factor is enough; its payload is not looked at.
    if (differences.factor(D::cloud)) return Mode::lastOrderSelect;
    for (const auto& directory : lastOrderSelectionDirectoryPathComponens_) {
        if (isInsideDirectory(directory, components)) return Mode::lastOrderSelect;
    }
    if (rule == ExtendedAutoselectionRules::SelectionRule::alwaysSelect) return Mode::alwaysSelect;
    return Mode::regular;
}

double Autoselector::sumOfBonusesForBeingInDirectory(const Components& components) const {
    double sum = 0.0;
    for (const auto& [directory, bonus] : bonusesForBeingInDirectoryByDirectoryPathComponents_) {
        // Nested folders add up: a copy below /Applications/Utilities is also below /Applications
        // and gets 10 + 10 = 20.
        if (isInsideDirectory(directory, components)) sum += bonus;
    }
    return sum;
}

// Adds the penalties for one path component and counts the kinds of marker found, whatever the
// number of matching number patterns. A name with two number suffixes and a copy prefix gets 2 *
// -2 - 2 = -6; the same markers on a folder cost one more point per kind, so -6 - 2 = -8.
double Autoselector::patternScore(const PathComponentPattern& pattern) const {
    double score = 0.0;
    int penalties = 0;
    auto add = [&](double penalty) {
        score += penalty;
        ++penalties;
    };
    const double numbers = static_cast<double>(pattern.numberOfSuffixMatchingNumberPatterns) * config_.bonusForHavingSuffixNumber;
    // Without this test a name with no number would still raise the penalty count, and a folder
    // would lose a point for nothing.
    if (numbers != 0.0) add(numbers);
    if (pattern.hasPrefixMatchingCopyPattern) add(config_.bonusForHavingPrefixCopy);
    if (pattern.hasSuffixMatchingCopyPattern) add(config_.bonusForHavingSuffixCopy);
    if (pattern.isAutonamed) add(config_.bonusForBeingAutonamed);
    // A marker on a folder of the path weighs a little more than one on the copy's own name.
    if (!pattern.isLastComponent) score -= static_cast<double>(penalties);
    return score;
}

// Adds a penalty for each enabled rule that supports the copy's kind of equivalence and would
// plausibly select it. A lower score means a stronger candidate for removal.
double Autoselector::smartSelectionRulesScore(const NodeAutoselectionInfo& info,
                                              const EquivalenceDifferencesInfo& differencesInfo) const {
    const bool isSimilar = info.equivalenceKind().isSimilar();
    double score = 0.0;
    for (const auto& ruleInfo : rules_->smartSelectionRuleInfos()) {
        if (!ruleInfo->isEnabled()) continue;
        if (isSimilar ? !ruleInfo->supportsSimilarEquivalences() : !ruleInfo->supportsExactEquivalences()) continue;
        const auto& rule = ruleInfo->backingObject();
        if (!isPlausibleSelection(info.equivalenceKind(), info.differences(), differencesInfo, rule)) continue;
        const bool isDateRule = rule.kind() == Kind::nonNewestModificationDate || rule.kind() == Kind::nonOldestModificationDate;
        // A date rule weighs less than another rule, so when one of each disagree about two
        // copies, the copy hit by the other rule scores lower: -3 against -2.
        score += isDateRule ? -2.0 : -3.0;
    }
    return score;
}

double Autoselector::score(const NodeAutoselectionInfo& info, const EquivalenceDifferencesInfo& differencesInfo) const {
    // Similar copies are judged by the smart selection rules alone; names, folders and library
    // membership add nothing.
    if (info.equivalenceKind().isSimilar()) return smartSelectionRulesScore(info, differencesInfo);

    const auto& differences = info.differences();
    const auto flags = differences.flags;
    const auto& c = config_;
    // A condition that does not hold contributes 0.0, so the list of terms keeps its length and
    // order for each copy.
    auto when = [](bool condition, double weight) { return condition ? weight : 0.0; };
    auto atMaximum = [&](D difference) { return differences.arrangementFactor(difference) == ArrangementFactor::max; };

    double patterns = 0.0;
    for (const auto& pattern : differences.pathComponentPatterns) patterns += patternScore(pattern);

    // The terms in a fixed order, so equal copies always sum to bit-identical scores.
    const double terms[] = {
        patterns,
        smartSelectionRulesScore(info, differencesInfo),
        info.sumOfBonusesForBeingInDirectory,
        when(info.mode == Mode::alwaysSelect, c.bonusForBeingAlwaysSelect),
        when(differences.arrangementFactor(D::dateOfModification) == ArrangementFactor::min,
             c.bonusForHavingOldestModificationDate),
        when(flags.contains(Flags::hasSuffixMatchingThumbnailPattern), c.bonusForHavingSuffixThumbnail),
        when(atMaximum(D::appVersion), c.bonusForBeingNewestApplication),
        when(flags.contains(Flags::smartRandom), c.bonusForBeingSmartRandom),
        when(flags.contains(Flags::randomAmongEqual), c.bonusForBeingRandomAmongEqualScore),
        when(isTrueFactor(differences, D::favorite), c.bonusForBeingFavorite),
        when(isTrueFactor(differences, D::loved), c.bonusForBeingLoved),
        when(flags.contains(Flags::memberOfITunesLibrary), c.bonusForBeingMemberOfITunesLibrary),
        when(flags.contains(Flags::memberOfPhotosLibrary), c.bonusForBeingMemberOfPhotosLibrary),
        when(flags.contains(Flags::memberOfNonTestedMediaLibrary), c.bonusForBeingMemberOfNotTestedLibrary),
        when(atMaximum(D::rating), c.bonusForHavingBestITunesRating),
        when(flags.contains(Flags::lacksArtistName), c.bonusForLackingArtistName),
        when(flags.contains(Flags::lacksTrackTitle), c.bonusForLackingTrackTitle),
        when(atMaximum(D::playDate), c.bonusForHavingLatestPlayDate),
        when(atMaximum(D::playCount), c.bonusForHavingMaximumPlayCount),
    };
    // For example, an exact copy in the iTunes library whose own name ends in one number gets -2 +
    // 5 = 3 if nothing else applies. A plain copy with 0 is then the lower one and the candidate
    // for removal.
    double sum = 0.0;
    for (double term : terms) sum += term;
    return sum;
}

Autoselector::Stat Autoselector::collectScores(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const {
    Stat stat;
    std::set<Mode> modes;
    for (const auto& info : infos) {
        const double value = score(*info, differencesInfo);
        if (stat.infosAndScores.empty()) {
            // The first score has to seed both extremes. Starting from 0.0, a group scoring -2 and
            // -5 would get a maximum of 0, and selectDuplicates would find both copies below it.
            stat.maxScore = stat.minScore = value;
        } else {
            stat.maxScore = std::max(stat.maxScore, value);
            stat.minScore = std::min(stat.minScore, value);
        }
        stat.infosAndScores.emplace_back(info.get(), value);
        modes.insert(info->mode);
    }
    if (modes.size() == 1) stat.singleSelectionModeForAll = *modes.begin();
    return stat;
}

// Scores the group and, where a tie or an all-alwaysSelect group calls for it, marks one copy and
// scores again. Two exact copies tied at 0 end at 2 and 0 when random selection among equals is
// allowed, since each of the two marks is worth 1. The marks are written into the caller's infos
// although the method is const.
Autoselector::Stat Autoselector::evaluate(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const {
    auto stat = collectScores(infos, differencesInfo);
    auto& minimumDifferences = pathMinimum(infos).differences();
    // With mixed modes the optional is empty and compares unequal, which gives false.
    const bool allAlwaysSelect = stat.singleSelectionModeForAll == Mode::alwaysSelect;
    // Set after the first pass, so scores returned by the early exits below do not include this
    // mark; the random strategy still reads it later.
    minimumDifferences.flags.insert(Flags::smartRandom);
    if (stat.maxScore != stat.minScore && !allAlwaysSelect) return stat;
    if (!allAlwaysSelect && !rules_->selectRandomAmongEqual()) return stat;
    // The extremes are still those of the first pass, so this mark goes to real ties and not to an
    // alwaysSelect group whose scores already differ.
    if (stat.maxScore == stat.minScore) minimumDifferences.flags.insert(Flags::randomAmongEqual);
    return collectScores(infos, differencesInfo);
}

Autoselector::Selection Autoselector::selectDuplicates(const Infos& infos, const EquivalenceDifferencesInfo& differencesInfo) const {
    Selection selection;
    if (infos.empty()) return selection;
    const auto stat = evaluate(infos, differencesInfo);
    for (const auto& [info, value] : stat.infosAndScores) {
        selection.all.push_back(info->identifier());
        // lastOrderSelect copies (cloud services, application folders) are left to the user.
        const bool selectable = info->mode == Mode::alwaysSelect || info->mode == Mode::regular;
        // The comparison is strict, so copies sharing the best score all stay, and a group still
        // tied selects nothing.
        if (value < stat.maxScore && selectable) {
            selection.selected.push_back(info->identifier());
        } else {
            selection.unselected.push_back(info->identifier());
        }
    }
    // Tells the callers whether the scores prefer some copy; without a difference the automatic
    // strategy is not offered.
    selection.scoresDiffer = stat.maxScore != stat.minScore;
    return selection;
}

// Builds the configurations in the order they are offered, each with the copy it keeps as
// original. The group must not be empty, because the last fallback for the shared original reads
// selection.all.front().
std::vector<SelectionConfiguration> Autoselector::availableConfigurations(
    const Infos& infos, const Selection& selection, const EquivalenceDifferencesInfo& differencesInfo) const {
    // Few copies cannot be kept (most groups have none), so those are the ones listed.
    Identifiers notKeptInOrder;
    for (const auto& info : infos) {
        if (!canBeKept(*info)) notKeptInOrder.push_back(info->identifier());
    }
    const bool anyKeptCandidate = notKeptInOrder.size() < infos.size();
    const SelectionConfiguration::IdentifierSet notKept(notKeptInOrder.begin(), notKeptInOrder.end());
    const auto isKeptCandidate = [&](std::int64_t identifier) { return !notKept.contains(identifier); };
    // The first copy the automatic selection leaves that can be kept, else its first copy left.
    const auto firstKeptCandidate = std::find_if(selection.unselected.begin(), selection.unselected.end(), isKeptCandidate);
    const std::int64_t sharedOriginal = firstKeptCandidate != selection.unselected.end() ? *firstKeptCandidate
                                        : selection.unselected.empty()                   ? selection.all.front()
                                                                                         : selection.unselected.front();
    // What a selection leaves: the shared original when it does not select it, else its own first
    // copy left; only copies that can be kept when `keptOnly`.
    const auto originalLeftBy = [&](const SelectionConfiguration::IdentifierSet& selected, bool keptOnly) -> std::optional<std::int64_t> {
        const auto left = [&](std::int64_t identifier) { return selected.count(identifier) == 0 && (!keptOnly || isKeptCandidate(identifier)); };
        if (left(sharedOriginal)) return sharedOriginal;
        const auto found = std::find_if(selection.all.begin(), selection.all.end(), left);
        return found != selection.all.end() ? std::optional<std::int64_t>(*found) : std::nullopt;
    };

    // A configuration keeps the shared original unless it selects it; then its own first unselected
    // copy stays. One that would leave no copy at all is not offered; one that would leave only
    // copies that cannot be kept selects nothing instead.
    std::vector<SelectionConfiguration> configurations;
    // One block for every strategy there is, cut to what was offered when the result is made.
    configurations.reserve(allSelectionStrategies().size());
    // Tries to find a copy left that can be kept, then settles for one that merely stays. With
    // copies 1, 2 and 3, where 3 cannot be kept, a strategy selecting 1 and 2 finds no keepable
    // copy left and is cleared to select nothing. If no copy of the group can be kept, the
    // selection stands as long as it leaves something.
    auto offer = [&](SelectionStrategy strategy, const Identifiers& selectedIDs) {
        SelectionConfiguration::IdentifierSet selected(selectedIDs.begin(), selectedIDs.end());
        auto original = originalLeftBy(selected, true);
        if (!original) {
            original = originalLeftBy(selected, false);
            if (!original) {
                log("Refusing the " + selectionStrategyID(strategy) + " selection: it would leave no copy of the group");
                return;
            }
            if (anyKeptCandidate) {
                log("Selecting nothing for the " + selectionStrategyID(strategy) +
                    " selection: it would keep only copies that cannot be found before a clean");
                selected.clear();
                // This lookup cannot come back empty: nothing is selected any more, and
                // anyKeptCandidate says that a keepable copy exists. The dereference below relies
                // on it.
                original = originalLeftBy(selected, true);
            }
        }
        configurations.emplace_back(strategy, *original, std::move(selected));
    };
    // What the user protected (never-select folders, non-writable copies, copies whose node did not
    // decode) is never selected, whichever strategy the user switches to.
    auto selectedWhere = [&](auto&& predicate) {
        Identifiers identifiers;
        for (const auto& info : infos) {
            // lastOrderSelect copies pass here, so the newer, older and random strategies can
            // select copies that the automatic one leaves alone.
            if (info->mode != Mode::neverSelect && predicate(*info)) identifiers.push_back(info->identifier());
        }
        return identifiers;
    };

    // An empty selection leaves the whole group, so this offer is not refused;
    // detectSelectionConfigurations falls back on it.
    offer(SelectionStrategy::none, {});
    if (selection.scoresDiffer) offer(SelectionStrategy::automatic, selection.selected);
    // Manual starts from the automatic selection, which is empty when the scores tie.
    offer(SelectionStrategy::manual, selection.selected);
    if (differencesInfo.contains(D::dateOfModification)) {
        // A copy without a known date is neither newer nor older than the others: neither selects it.
        auto dateIsKnownAndNot = [](ArrangementFactor extreme) {
            return [extreme](const NodeAutoselectionInfo& info) {
                const auto arrangement = info.differences().arrangementFactor(D::dateOfModification);
                return arrangement != ArrangementFactor::undefined && arrangement != extreme;
            };
        };
        // Each strategy spares one extreme: with copies at min, mid and max, newer selects mid and
        // max, and older selects min and mid.
        offer(SelectionStrategy::newer, selectedWhere(dateIsKnownAndNot(ArrangementFactor::min)));
        offer(SelectionStrategy::older, selectedWhere(dateIsKnownAndNot(ArrangementFactor::max)));
    }
    // The random strategy selects what carries neither mark, so the marked copy stays. The marks
    // must therefore be set before this method runs.
    const auto unmarked = selectedWhere([](const NodeAutoselectionInfo& info) {
        return info.differences().flags.isDisjoint(Flags::smartRandom | Flags::randomAmongEqual);
    });
    if (!unmarked.empty()) offer(SelectionStrategy::random, unmarked);
    return configurations;
}

// Runs the whole detection for one group and changes its infos: marks, mode and directory bonus
// are written anew. An empty group gives a default result.
DetectedSelectonConfigurations Autoselector::detectSelectionConfigurations(const Infos& infos,
                                                                           const EquivalenceDifferencesInfo& differencesInfo) {
    if (infos.empty()) return {};

    // Stored differences still carry the marks of an earlier run; a run starts from none.
    for (const auto& info : infos) info->differences().flags.remove(Flags::smartRandom | Flags::randomAmongEqual);
    for (const auto& info : infos) {
        // Modes and bonuses have to be stored for the whole group before scoring, because score
        // reads them from the info and does not compute them.
        const auto components = tablePathComponents(*info);
        info->mode = autoselectionMode(*info, components);
        info->sumOfBonusesForBeingInDirectory = sumOfBonusesForBeingInDirectory(components);
    }

    const auto selection = selectDuplicates(infos, differencesInfo);
    const bool anySelectable =
        std::any_of(infos.begin(), infos.end(), [](const auto& info) { return info->mode != Mode::neverSelect; });
    // Marked after the scoring because the flag is worth a point: set earlier, it would turn a tie
    // of 0 and 0 into 1 and 0, and the automatic strategy would be offered even with random
    // selection among equals turned off.
    if (anySelectable) pathMinimum(infos).differences().flags.insert(Flags::randomAmongEqual);

    auto available = availableConfigurations(infos, selection, differencesInfo);
    // The automatic strategy can be missing even when the scores differ, since offer may refuse
    // it; the current place then falls back to none.
    auto current = selection.scoresDiffer ? placeOfStrategy(available, SelectionStrategy::automatic) : std::nullopt;
    if (!current) current = placeOfStrategy(available, SelectionStrategy::none);
    // A place equal to the size lies one past the last configuration and means that neither
    // strategy was found.
    const auto place = current.value_or(available.size());
    return DetectedSelectonConfigurations(std::move(available), place);
}

}  // namespace quorin
