/*
 * Compares the copies of one group and records on each what sets it apart.
 * detectDifferenceInNodeInfos first fills in flags, path patterns and hard-link factors copy by
 * copy, then asks hasDifference about each entry of EquivalenceDifference::all(), which picks one
 * of four comparisons. The state they share is the DuplicateDifferences inside each info: the
 * first steps write it, the comparisons read it, and two of them write software sets or
 * arrangements back. The hard-link step therefore has to finish before the comparisons start.
 */
#include "FileServices/Sources/Differences/DifferencesDetection.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace quorin {

namespace {

using D = EquivalenceDifference;
using Flags = DuplicateDifferenceFlags;

// Seconds from 1970 to 2001-01-01 00:00:00 UTC, the reference date of creation instants.
constexpr std::int64_t kReferenceDateSince1970 = 978307200;

// Uses set rather than insert, so a flag left from an earlier detection is cleared when the fact
// no longer holds.
void detectAccess(NodeDifferencesInfo& info) {
    info.differences.flags.set(Flags::accessible, info.node().scanLocationHasURL());
    info.differences.flags.set(Flags::writable, info.node().wasWritable());
}

void detectPatterns(NodeDifferencesInfo& info) {
    const auto components = info.node().abbreviatedPathComponents();
    if (components.empty()) {
        info.differences.pathComponentPatterns = {};
        return;
    }
    bool hasThumbnailSuffix = false;
    info.differences.pathComponentPatterns = detectPathComponentPatterns(components, hasThumbnailSuffix);
    info.differences.flags.set(Flags::hasSuffixMatchingThumbnailPattern, hasThumbnailSuffix);
}

void detectMediaLibrary(NodeDifferencesInfo& info) {
    const auto library = info.node().mediaLibraryOfItem();
    if (!library) return;
    if (library->libraryType == NodeType::iTunesLibrary) info.differences.flags.insert(Flags::memberOfITunesLibrary);
    if (library->libraryType == NodeType::photosLibrary) info.differences.flags.insert(Flags::memberOfPhotosLibrary);
    info.differences.flags.set(Flags::memberOfNonTestedMediaLibrary, !library->isTestedVersion);
}

void detectAudioTags(NodeDifferencesInfo& info) {
    if (info.node().type() != NodeType::audio) return;
    // The tags are judged by the factors and not by the node, so the artist and title factors must
    // be in place before detection starts.
    info.differences.flags.set(Flags::lacksArtistName, !info.differences.factor(D::artist));
    info.differences.flags.set(Flags::lacksTrackTitle, !info.differences.factor(D::title));
}

void detectNonDefaultITunesLibrary(NodeDifferencesInfo& info) {
    const auto isDefault = info.node().isMemberOfDefaultITunesLibrary();
    // An empty answer leaves the flag as it is; an explicit false is needed to set it.
    if (isDefault && !*isDefault) info.differences.flags.insert(Flags::memberOfNonDefaultITunesLibrary);
}

// The resource identifier a copy's hard-link factor carries; none when it cannot be grouped.
std::optional<DuplicateFactor::Bytes> resourceIDOf(const NodeDifferencesInfo& info) {
    const auto factor = info.differences.factor(D::hardLinkedGroup);
    if (!factor) return std::nullopt;
    const auto* group = factor->payload<DuplicateFactor::HardLinkedGroup>();
    return group ? group->fileResourceID : std::nullopt;
}

// Reads the resource identifiers of all copies before it changes a factor, because the second loop
// overwrites or erases the very factors they come from. A copy in a group gets the group's key in
// its factor, which for a substituted copy is the identifier of the copy it points to and not its
// own.
void applyHardLinkGroups(const std::vector<NodeDifferencesInfoPtr>& infos) {
    std::vector<HardLinkCandidate> candidates;
    candidates.reserve(infos.size());
    for (const auto& info : infos) candidates.push_back({info->identifier(), resourceIDOf(*info), info->substitutionIdentifier()});
    const auto memberships = detectHardLinkGroups(candidates);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& membership = memberships[i];
        if (membership.number) {
            infos[i]->differences.setFactor(D::hardLinkedGroup, DuplicateFactor::hardLinkedGroup(membership.key, membership.number));
        } else {
            // With the factor gone, the later comparison skips this copy. One linked pair plus a
            // lone copy thus gives no hard-link difference, while two linked pairs do.
            infos[i]->differences.setFactor(D::hardLinkedGroup, std::nullopt);
        }
    }
}

// A missing factor counts as false here instead of being skipped. The values none, false, true
// differ at the third copy; none and false alone do not.
bool differsInFlag(D difference, const std::vector<NodeDifferencesInfoPtr>& infos) {
    std::optional<bool> first;
    for (const auto& info : infos) {
        const auto factor = info->differences.factor(difference);
        const bool* value = factor ? factor->payload<bool>() : nullptr;
        const bool current = value && *value;
        if (!first) {
            first = current;
        } else if (*first != current) {
            return true;
        }
    }
    return false;
}

// The precise creation instant of a photo, in seconds since the reference date; none when the
// image facts lack the software name, the date or the milliseconds.
std::optional<double> creationInstant(const DuplicateNodeFacts::ImageInfo& image) {
    if (!image.softwareName || !image.creationDate || !image.creationMsec) return std::nullopt;
    // The stored date counts from 1970, so the offset is taken off first. A date 978307210 seconds
    // after 1970 with 250 milliseconds gives 10 + 0.25 = 10.25.
    const auto sinceReference = image.creationDate->time_since_epoch() - std::chrono::seconds(kReferenceDateSince1970);
    return std::chrono::duration<double>(sinceReference).count() + static_cast<double>(*image.creationMsec) / 1000.0;
}

// Works in two passes, since the software names of the whole group must be known before a factor
// can be completed. With A and B taken at instant 10.25 and C at 20, A gets the others {B} and the
// group set {A, B, C}, C gets no others, and the result is true. Copies without a precise instant
// add no name and keep their factor unchanged.
bool differsInSoftware(const std::vector<NodeDifferencesInfoPtr>& infos) {
    std::set<std::string> groupSoftware;
    // Copies share an instant when their doubles are exactly equal; there is no tolerance.
    std::map<double, std::vector<NodeDifferencesInfo*>> copiesByInstant;
    for (const auto& info : infos) {
        const auto image = info->node().imageInfo();
        if (!image) continue;
        const auto instant = creationInstant(*image);
        if (!instant) continue;
        groupSoftware.insert(*image->softwareName);
        copiesByInstant[*instant].push_back(info.get());
    }
    for (const auto& [instant, copies] : copiesByInstant) {
        std::vector<std::pair<NodeDifferencesInfo*, std::string>> members;
        for (auto* copy : copies) {
            const auto factor = copy->differences.factor(D::software);
            if (!factor) continue;
            // The payload is used without a null check, relying on the rule that a software factor
            // holds a Software payload.
            members.emplace_back(copy, factor->payload<DuplicateFactor::Software>()->name);
        }
        for (const auto& [member, name] : members) {
            std::set<std::string> others;
            for (const auto& [other, otherName] : members) {
                if (other != member) others.insert(otherName);
            }
            auto all = groupSoftware;
            // The name comes from the factor while the group set was gathered from the image
            // facts, so it is added to make sure the set contains it.
            all.insert(name);
            member->differences.setFactor(D::software, DuplicateFactor::software(name, std::move(others), std::move(all)));
        }
    }
    return groupSoftware.size() > 1;
}

// Finds the extremes first and labels the copies afterwards. Sizes 10, 20 and 30 become min, mid
// and max, and the result is true; three copies of size 10 all become mid, and the result is
// false. Copies without the factor are left out, so a single value among them is no difference.
bool differsInArrangement(D difference, const std::vector<NodeDifferencesInfoPtr>& infos) {
    std::optional<DuplicateFactor> maximum;
    std::optional<DuplicateFactor> minimum;
    for (const auto& info : infos) {
        const auto factor = info->differences.factor(difference);
        if (!factor) continue;
        if (!maximum) {
            maximum = factor;
            minimum = factor;
            continue;
        }
        if (*maximum < *factor) maximum = factor;
        if (*factor < *minimum) minimum = factor;
    }
    if (!maximum) return false;
    const bool allEqual = *maximum == *minimum;
    for (const auto& info : infos) {
        const auto factor = info->differences.factor(difference);
        if (!factor) continue;
        ArrangementFactor arrangement = ArrangementFactor::mid;
        if (!allEqual) {
            // Several copies can equal an extreme, and each of them gets its label. The maximum is
            // tested first, which matters where equality has a tolerance: of the durations 10.0,
            // 10.4 and 10.8 the middle one equals both ends and becomes max.
            if (*factor == *maximum) {
                arrangement = ArrangementFactor::max;
            } else if (*factor == *minimum) {
                arrangement = ArrangementFactor::min;
            }
        }
        info->differences.setArrangementFactor(difference, arrangement);
    }
    return !allEqual;
}

// Compares each value with the first one found and stops at the first mismatch. Copies without the
// factor are skipped, so having a value and having none is not a difference.
bool differsFromFirst(D difference, const std::vector<NodeDifferencesInfoPtr>& infos) {
    std::optional<DuplicateFactor> reference;
    for (const auto& info : infos) {
        auto factor = info->differences.factor(difference);
        if (!factor) continue;
        if (!reference) {
            reference = std::move(factor);
        } else if (!(*factor == *reference)) {
            return true;
        }
    }
    return false;
}

// A copy replaced by a hard link in a cleaning now shares the file of the copy it points to, even
// though its stored node still holds its old resource identifier.
std::optional<DuplicateFactor::Bytes> hardLinkKey(const HardLinkCandidate& candidate, const std::vector<HardLinkCandidate>& candidates) {
    if (const auto& substitution = candidate.substitutionIdentifier) {
        for (const auto& other : candidates) {
            // Follows one substitution, not a chain, and takes the target's identifier even when
            // that is none. If the target is not among the candidates, the copy falls back to its
            // own identifier.
            if (other.identifier == *substitution) return other.resourceID;
        }
    }
    return candidate.resourceID;
}

}  // namespace

// Collects candidate indexes by key and numbers the groups of two or more. The map is sorted, so
// numbers follow the order of the keys and not that of the list. If key p holds index 0, q holds 1
// and 3, and r holds 2 and 4, then q becomes group 1, r group 2, and index 0 keeps an empty
// membership.
std::vector<HardLinkGroupMembership> detectHardLinkGroups(const std::vector<HardLinkCandidate>& candidates) {
    // Copies that cannot be grouped share the key "none", which never forms a group.
    std::map<DuplicateFactor::Bytes, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (auto key = hardLinkKey(candidates[i], candidates)) groups[*key].push_back(i);
    }
    std::vector<HardLinkGroupMembership> memberships(candidates.size());
    std::int64_t counter = 0;
    for (const auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        ++counter;
        for (const auto member : members) memberships[member] = {key, counter};
    }
    return memberships;
}

// The two flags and software are picked out before the general tests because they need their own
// handling: a missing flag has to count as false, and software factors have sets to complete. The
// order test comes next, as only arrangable differences can be compared with operator<.
bool hasDifference(EquivalenceDifference difference, const std::vector<NodeDifferencesInfoPtr>& infos) {
    if (difference == D::favorite || difference == D::loved) return differsInFlag(difference, infos);
    if (difference == D::software) return differsInSoftware(infos);
    if (difference.isArrangable()) return differsInArrangement(difference, infos);
    return differsFromFirst(difference, infos);
}

EquivalenceDifferencesInfo detectDifferenceInNodeInfos(const std::vector<NodeDifferencesInfoPtr>& infos) {
    if (infos.empty()) return EquivalenceDifferencesInfo();
    for (const auto& info : infos) detectAccess(*info);
    for (const auto& info : infos) detectPatterns(*info);
    for (const auto& info : infos) detectMediaLibrary(*info);
    for (const auto& info : infos) detectAudioTags(*info);
    for (const auto& info : infos) detectNonDefaultITunesLibrary(*info);
    applyHardLinkGroups(infos);

    EquivalenceDifferenceSet found;
    for (auto difference : EquivalenceDifference::all()) {
        // The loop runs through all differences even after one is found, because hasDifference
        // also completes the factors.
        if (hasDifference(difference, infos)) found.insert(difference);
    }
    return EquivalenceDifferencesInfo(std::move(found));
}

}  // namespace quorin
