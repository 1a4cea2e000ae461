#pragma once
// The match criterion of a kind for a node: the value that the node's info of that kind would be
// grouped by, worked out from the node's facts alone, so that a node can be placed in an existing
// group without building an info.
//
//   exactHash       the node's digest with its exact size        (an ExactFileHash of kind exact)
//   exactAudioHash  the node's digest with its audio payload size (an ExactFileHash of kind
//                   exactAudioContent); none without an audio payload size
//   exactApp        bundle identifier, display version, disk size; none without either text
//   other kinds     none
//
// None also when the node has no digest. Reading the facts may fetch them (audio and bundle facts)
// through the node's factory; nothing else is fetched.

#include <optional>

#include "EquivalenceAccumulation/Sources/Accumulation/MatchCriterion.h"
#include "FileModel/Sources/Node/NodeInfoProxy.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

std::optional<MatchCriterion> matchCriterion(EquivalenceKind kind, const MatchingNode& node);
// The same for a stored node.
std::optional<MatchCriterion> matchCriterion(EquivalenceKind kind, const NodeInfoProxy& node);

}  // namespace quorin
