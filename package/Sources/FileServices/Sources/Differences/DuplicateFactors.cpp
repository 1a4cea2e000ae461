/*
 * Keeps one copy's factors in two places that together read as one ordered map: a sorted vector of
 * kept factors, and a set of differences whose factors are fetched anew from shared facts on each
 * read. A difference is in at most one of the two, which lets size() add them up and lookups stop
 * at the first match. Changes therefore take a difference out of one place before putting it in
 * the other. Arrangements of fetched factors live in a packed word, as those factors do not
 * outlast the read, and the iterator merges both places in order.
 */
#include "FileServices/Sources/Differences/DuplicateFactors.h"

#include <bit>
#include <stdexcept>

#include "FileServices/Sources/Differences/DuplicateFactorFetching.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

using D = EquivalenceDifference;

// The differences of `set` from `difference` on.
EquivalenceDifferenceSet fromDifferenceOn(EquivalenceDifferenceSet set, D difference) {
    // Gives an iterator that starts in the middle its share of the facts' side: with the 3rd, 5th
    // and 9th differences read from the facts, starting at the 5th leaves the 5th and 9th.
    EquivalenceDifferenceSet later;
    for (auto member : set) {
        if (!(member < difference)) later.insert(member);
    }
    return later;
}

}  // namespace

EquivalenceDifferenceSet DuplicateFactors::readFromFacts() {
    // Sizes are left out: the matching engine may still change the sizes of a folder or an
    // application node its stored node shares.
    static const EquivalenceDifferenceSet differences{D::dateOfAccess, D::dateOfCreation, D::dateOfModification,
                                                      D::extension,    D::name,           D::path};
    return differences;
}

// The new facts serve the whole set, so differences already read from earlier facts are read from
// these too. An arrangement given before, to a kept or a fetched factor, is not carried over.
void DuplicateFactors::readFrom(std::shared_ptr<const DuplicateNodeFacts> facts, EquivalenceDifferenceSet differences) {
    if (!facts) assertUnreachable();
    for (auto difference : differences) {
        if (!readFromFacts().contains(difference)) assertUnreachable();
        // Two bits each in a 32-bit word leave room for raw values 0 to 15: the 15 uses bits 30
        // and 31, while 16 would shift by 32, which is undefined.
        if (difference.isArrangable() && difference.rawValue() >= 16) assertUnreachable();
        if (const auto kept = lowerBound(difference); kept != factors_.end() && kept->equivalenceDifference() == difference) {
            factors_.erase(kept);
        }
        // Clears arrangement bits left from an earlier reading. It may also release the old facts,
        // which is harmless here as the new ones are held by the parameter.
        stopReading(difference);
        fromFacts_.insert(difference);
    }
    facts_ = std::move(facts);
}

DuplicateFactors::const_iterator DuplicateFactors::find(EquivalenceDifference difference) const {
    // The kept side starts at the first factor after the difference, so stepping on from the
    // result visits the rest in order.
    if (fromFacts_.contains(difference)) return const_iterator(*this, lowerBound(difference), fromDifferenceOn(fromFacts_, difference));
    const auto found = lowerBound(difference);
    // Must be exactly end(): iterators compare both sides, and a position with differences still
    // unread would count as found.
    if (found == factors_.end() || !(found->equivalenceDifference() == difference)) return end();
    return const_iterator(*this, found, fromDifferenceOn(fromFacts_, difference));
}

DuplicateFactor DuplicateFactors::at(EquivalenceDifference difference) const {
    if (fromFacts_.contains(difference)) return readFactor(difference);
    const auto found = lowerBound(difference);
    if (found == factors_.end() || !(found->equivalenceDifference() == difference)) {
        throw std::out_of_range("no factor for the difference");
    }
    return *found;
}

// A factor read from the facts counts as present, so it blocks the addition just as a kept one
// does.
bool DuplicateFactors::emplace(EquivalenceDifference difference, DuplicateFactor factor) {
    requireOwnCase(difference, factor);
    if (fromFacts_.contains(difference)) return false;
    const auto found = lowerBound(difference);
    if (found != factors_.end() && found->equivalenceDifference() == difference) return false;
    factors_.insert(found, std::move(factor));
    return true;
}

void DuplicateFactors::insert_or_assign(EquivalenceDifference difference, DuplicateFactor factor) {
    requireOwnCase(difference, factor);
    // Has to come before the factor is stored; otherwise the difference would be in both places,
    // counted twice by size(), and reads would still answer from the facts.
    stopReading(difference);
    const auto found = lowerBound(difference);
    if (found != factors_.end() && found->equivalenceDifference() == difference) {
        *found = std::move(factor);
    } else {
        factors_.insert(found, std::move(factor));
    }
}

std::size_t DuplicateFactors::erase(EquivalenceDifference difference) {
    // Being read from the facts rules out a kept factor as well, so nothing is left to search.
    if (stopReading(difference)) return 1;
    const auto found = lowerBound(difference);
    if (found == factors_.end() || !(found->equivalenceDifference() == difference)) return 0;
    factors_.erase(found);
    factors_.shrink_to_fit();
    return 1;
}

ArrangementFactor DuplicateFactors::arrangementFactor(EquivalenceDifference difference) const {
    // Answered from the packed bits alone, without fetching the factor.
    if (fromFacts_.contains(difference)) {
        const auto bits = arrangementBits(difference);
        return bits == 0 ? ArrangementFactor::undefined : static_cast<ArrangementFactor>(bits);
    }
    const auto found = lowerBound(difference);
    if (found == factors_.end() || !(found->equivalenceDifference() == difference)) return ArrangementFactor::undefined;
    return found->arrangementFactor();
}

void DuplicateFactors::setArrangementFactor(EquivalenceDifference difference, ArrangementFactor arrangement) {
    if (!difference.isArrangable()) assertUnreachable();
    if (fromFacts_.contains(difference)) {
        // Undefined has the raw value -100, which two bits cannot hold, so it is stored as 0. For
        // a difference of raw value 5 and an arrangement of 2, the shift is 10: bits 10 and 11 are
        // cleared, then 2 << 10 is set.
        const std::uint32_t bits = arrangement == ArrangementFactor::undefined ? 0u : static_cast<std::uint32_t>(rawValue(arrangement)) & 3u;
        const int shift = kArrangementBits * difference.rawValue();
        arrangements_ = (arrangements_ & ~(3u << shift)) | (bits << shift);
        return;
    }
    const auto found = lowerBound(difference);
    if (found != factors_.end() && found->equivalenceDifference() == difference) found->setArrangementFactor(arrangement);
}

void DuplicateFactors::requireOwnCase(EquivalenceDifference difference, const DuplicateFactor& factor) {
    if (!(factor.equivalenceDifference() == difference)) assertUnreachable();
}

DuplicateFactor DuplicateFactors::readFactor(EquivalenceDifference difference) const {
    // Present when reading began, and the facts give the same answers for as long as they are shared.
    auto factor = fetchDuplicateFactor(difference, facts_);
    if (!factor) assertUnreachable();
    // Zero bits need no call, because a fetched factor starts out undefined.
    if (const auto bits = arrangementBits(difference)) factor->setArrangementFactor(static_cast<ArrangementFactor>(bits));
    return std::move(*factor);
}

bool DuplicateFactors::stopReading(EquivalenceDifference difference) {
    if (!fromFacts_.erase(difference)) return false;
    // Only orderable differences own bits; another one's raw value could shift past the word.
    // Clearing them makes a later readFrom start from undefined.
    if (difference.isArrangable()) arrangements_ &= ~(3u << (kArrangementBits * difference.rawValue()));
    // The last difference read takes the set's share of the facts with it, so the set no longer
    // keeps them alive.
    if (fromFacts_.empty()) facts_.reset();
    return true;
}

// --- const_iterator

bool DuplicateFactors::const_iterator::atFactFromFacts() const {
    if (fromFacts_.empty()) return false;
    // The end test comes first, since the comparison after it dereferences the kept position. The
    // two sides are never equal, as no difference is in both.
    return kept_ == owner_->factors_.end() || *fromFacts_.begin() < kept_->equivalenceDifference();
}

DuplicateFactors::value_type DuplicateFactors::const_iterator::operator*() const {
    if (atFactFromFacts()) {
        const auto difference = *fromFacts_.begin();
        return {difference, owner_->readFactor(difference)};
    }
    return {kept_->equivalenceDifference(), *kept_};
}

DuplicateFactors::const_iterator& DuplicateFactors::const_iterator::operator++() {
    if (atFactFromFacts()) {
        // Removes the difference from the iterator's own copy of the set, not from the owner. Just
        // one side moves per step, so the other's next entry waits its turn.
        fromFacts_.erase(*fromFacts_.begin());
    } else {
        ++kept_;
    }
    return *this;
}

}  // namespace quorin
