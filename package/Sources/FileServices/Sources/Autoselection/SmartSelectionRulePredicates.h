#pragma once
// How one smart-selection rule relates to one copy of a group. Pure functions of their inputs.
//
//   isPlausibleSelection   the rule prefers to select the copy (it feeds the auto-selector's score
//                          and the plausible counter of the rule suggestions);
//   isMandatorySelection   the copy holds the value the rule removes most clearly (the smallest
//                          image for "not the biggest dimensions");
//   isKeptByRule           the copy is the one the rule keeps (the biggest image).
//
// The first two first check the group's class: the two modification-date rules apply to exact
// groups only, every other rule to similar groups (similarImage, similarAudio, similarApp) only.
// isKeptByRule has no class check. A test of a rule without text is false unless the group
// differs in the rule's difference; a copy without that factor has the position `undefined`, so
// "not the maximum" and "not the minimum" hold for it. The size rules never select copies of
// application groups; the two software rules are kept by every copy unless their application is
// "Instagram".

#include <vector>

#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

// The differences between copies the rule is based on: utiType then extension for sameUTIType,
// exactly one difference for every other rule.
const std::vector<EquivalenceDifference>& basedOnDifferences(const SmartSelectionRule& rule);

bool isPlausibleSelection(EquivalenceKind kind, const DuplicateDifferences& differences,
                          const EquivalenceDifferencesInfo& differencesInfo, const SmartSelectionRule& rule);
bool isMandatorySelection(EquivalenceKind kind, const DuplicateDifferences& differences,
                          const EquivalenceDifferencesInfo& differencesInfo, const SmartSelectionRule& rule);
bool isKeptByRule(const DuplicateDifferences& differences, const EquivalenceDifferencesInfo& differencesInfo,
                  const SmartSelectionRule& rule);

}  // namespace quorin
