/*
 * Checks that the facts a group keeps can be handed to a later list without going stale. A list of
 * one group is built and its facts read, the group or a copy is changed, and the facts a new list
 * gives are compared with a reading made after forgetKeptFacts. Equal pointers show that facts
 * were reused and equal texts that they are right, so the two kinds of check do not replace each
 * other. The last test turns to what the facts decide: which categories hold the group, before and
 * after the list forgets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Utility/KeptGroupFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "DuplicatesDetectionWorkflow/tests/ResultCategoriesTestSupport.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

namespace resultcategoriestest {
namespace {

// Every fact of a group, in a form two readings compare by.
std::string described(const ResultGroupFacts& facts) {
    // A fact missing from this text is invisible to the comparisons below, so a field added to the
    // facts has to be added here too.
    std::ostringstream out;
    // An absent optional prints as -1, which keeps it apart from a false flag or a size of 0.
    out << "similar " << facts.isSimilar << ", type " << (facts.nodeType ? static_cast<int>(*facts.nodeType) : -1)
        << ", original folder " << (facts.originalIsFolder ? static_cast<int>(*facts.originalIsFolder) : -1) << ", size "
        << facts.remainingSize << ", exact " << (facts.remainingExactSize ? *facts.remainingExactSize : -1) << ", copies";
    for (std::size_t index = 0; index < facts.remaining.size(); ++index) {
        const auto& copy = facts.remaining[index];
        out << ' ' << copy.identifier << '/' << copy.duplicate->identifier() << ':' << copy.size << ':';
        if (copy.hardLinkIdentity) {
            // Each byte is followed by a dot, so an identity of {7} reads "7." while a copy
            // without one leaves nothing after its size.
            for (auto byte : *copy.hardLinkIdentity) out << static_cast<int>(byte) << '.';
        }
        // remainingCopies has to point at the elements of this same object's remaining, in the
        // same order. A pointer into other facts would hold equal values, so the address is
        // compared.
        if (index >= facts.remainingCopies.size() || facts.remainingCopies[index] != &copy) out << "(not listed)";
    }
    // The count shows surplus pointers, which the loop above cannot see because it stops at the
    // end of remaining.
    out << ", listed " << facts.remainingCopies.size() << ", strategies";
    for (auto strategy : facts.strategies) out << ' ' << selectionStrategyID(strategy);
    out << ", held by " << facts.holdingCriteria;
    return out.str();
}

// The list is gone when this returns, so two calls can give the same pointer only if the facts
// were kept outside the list. The shared pointer keeps them alive for the caller.
std::shared_ptr<const ResultGroupFacts> factsOfANewList(const std::shared_ptr<QNEquivalence>& group) {
    const ResultGroups list(ResultGroups::Groups{group});
    return list.factsAt(0);
}

// Makes a replacement node for a copy. The resource ID is fixed, so callers vary just the name,
// the size and the number of hard links.
std::shared_ptr<QNBaseNode> fileNode(const CategoryStore& store, const std::string& name, std::int64_t size, std::int64_t hardlinks) {
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = store.location;
    fixture.relative = {name};
    fixture.type = NodeType::image;
    // Both sizes change together. The hard link case passes 20, the size copy 2 already has, so
    // that the link count of 2 is what makes the difference.
    fixture.diskSize = size;
    fixture.exactSize = size;
    fixture.hardlinks = hardlinks;
    fixture.fileResourceID = archive::Bytes{7};
    return std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture));
}

struct Fixture {
    // Declared first because the initialisers of both groups use it.
    CategoryStore store;
    // Copies 1 and 2 are files, 3 a folder; the original is 1.
    std::shared_ptr<QNEquivalence> group =
        store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10}, {2, "b.jpg", 20}, {3, "c", 30, false, false, false, false, 1, {}, NodeType::image, true}}, 1});
    // Supplies copy 4 to the case in which a copy joins the first group from another one.
    std::shared_ptr<QNEquivalence> other = store.group({EquivalenceKind::exactHash, {{4, "d.jpg", 40}, {5, "e.jpg", 50}}, 4});
};

// What a change leaves of the facts read before it.
enum class Effect { theSameFacts, equalFacts, otherFacts };

// A new list takes a group's kept facts exactly when reading them again would give the same: each
// input a fact depends on is changed, and the facts the new list gives are compared with a reading
// that ignores what was kept.
TEST(KeptGroupFactsTests, ANewListGivesWhatAFreshReadingGivesAfterEveryChange) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
        // Says how the facts after the change relate to those before it. It is checked apart from
        // the comparison of kept and fresh facts, which applies to each case.
        Effect effect;
    };
    const Case cases[] = {
        {"nothing", [](Fixture&) {}, Effect::theSameFacts},
        {"a copy is selected", [](Fixture& f) {
             // Copy 1 stays the original and just the selection changes. The facts do not record
             // which copies are selected, so they have to come out equal.
             f.group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 1, std::set<std::int64_t>{2}));
         }, Effect::equalFacts},
        {"the original becomes the folder", [](Fixture& f) {
             // The original moves from file 1 to folder 3, so the original folder fact goes from 0
             // to 1.
             f.group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 3, std::set<std::int64_t>{}));
         }, Effect::otherFacts},
        {"the automatic choice offers another strategy", [](Fixture& f) {
             f.group->setAvailableSelectionConfigurations(
                 {std::make_shared<const SelectionConfiguration>(SelectionStrategy::automatic, 1, std::set<std::int64_t>{2}),
                  std::make_shared<const SelectionConfiguration>(SelectionStrategy::newer, 1, std::set<std::int64_t>{})});
         }, Effect::otherFacts},
        {"the group's kind", [](Fixture& f) { setEquivalenceKind(*f.group, EquivalenceKind::similarAudio); }, Effect::otherFacts},
        {"a copy's size", [](Fixture& f) { ASSERT_TRUE(f.store.member(f.group, 2)->setNode(fileNode(f.store, "b.jpg", 25, 1)).ok()); },
         Effect::otherFacts},
        {"a copy's node becomes a hard link", [](Fixture& f) { ASSERT_TRUE(f.store.member(f.group, 2)->setNode(fileNode(f.store, "b.jpg", 20, 2)).ok()); },
         Effect::otherFacts},
        {"a copy joins from another group", [](Fixture& f) { f.store.member(f.other, 4)->setEquivalence(f.group); }, Effect::otherFacts},
        {"a copy leaves the group", [](Fixture& f) { f.store.member(f.group, 2)->setEquivalence(nullptr); }, Effect::otherFacts},
        {"a copy is deleted", [](Fixture& f) { ASSERT_TRUE(f.store.context->deleteObject(f.store.member(f.group, 2)).ok()); },
         Effect::otherFacts},
        {"a copy is ignored", [](Fixture& f) { f.store.member(f.group, 2)->setIgnored(true); }, Effect::otherFacts},
        {"a copy is cleaned", [](Fixture& f) { f.store.clean(*f.store.member(f.group, 2)); }, Effect::otherFacts},
        {"a copy's differences are detected", [](Fixture& f) { setDifferences(*f.store.member(f.group, 1), DuplicateDifferences({}, {}, {})); },
         Effect::otherFacts},
        {"the group turns into a fault", [](Fixture& f) {
             // Saved first, so that the values are in the store to be loaded again when the
             // refreshed group is next read.
             ASSERT_TRUE(f.store.context->save().ok());
             f.store.context->refresh(f.group, false);
         }, Effect::equalFacts},
        {"a copy turns into a fault", [](Fixture& f) {
             ASSERT_TRUE(f.store.context->save().ok());
             f.store.context->refresh(f.store.member(f.group, 2), false);
         }, Effect::equalFacts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case keeps one change from reaching the next.
        Fixture f;
        // Read before the change, so that the group has kept facts which the change could make
        // stale.
        const auto before = factsOfANewList(f.group);
        c.change(f);
        const auto kept = factsOfANewList(f.group);
        // Has to stand between the two readings: earlier, the list above would have nothing kept
        // to take; later, the fresh reading could be the kept one.
        forgetKeptFacts(*f.group);
        const auto fresh = factsOfANewList(f.group);
        EXPECT_EQ(described(*kept), described(*fresh));
        switch (c.effect) {
            // Compares pointers. The old facts are still held here, so new ones cannot happen to
            // get their address.
            case Effect::theSameFacts: EXPECT_EQ(kept, before); break;
            // Compares texts only, so this leaves open whether the facts were read again or
            // reused.
            case Effect::equalFacts: EXPECT_EQ(described(*fresh), described(*before)); break;
            // Proves that the change reaches the facts. Without it a case that changed nothing
            // would pass the comparison above.
            case Effect::otherFacts: EXPECT_NE(described(*fresh), described(*before)); break;
        }
    }
}

// Forgetting a list's facts (after copies were ignored, put back or cleaned) reads them again
// even when the groups kept them.
TEST(KeptGroupFactsTests, AListThatForgetsItsFactsReadsThemAgain) {
    Fixture f;
    ResultGroups list(ResultGroups::Groups{f.group});
    const auto first = list.factsAt(0);
    // Shows first that the group does keep its facts; otherwise the new pointer expected below
    // would prove nothing about forgetting.
    EXPECT_EQ(factsOfANewList(f.group), first);
    list.forgetFacts();
    const auto again = list.factsAt(0);
    // The first facts are still held, so a different pointer means a new reading, not a reused
    // address.
    EXPECT_NE(again, first);
    EXPECT_EQ(described(*again), described(*first));
}

// A list holds a group in the categories its facts admit when two copies or more remain, and
// looks again once it forgets the facts.
TEST(KeptGroupFactsTests, AListHoldsAGroupInTheCategoriesItsFactsAdmit) {
    using C = FilteringCriterion;
    // One store serves all the cases, which is why the identifiers are shifted for each of them
    // below.
    CategoryStore store;
    CopySpec ignored{3, "c.jpg"};
    ignored.ignored = true;
    CopySpec sound{1, "a.mp3"};
    sound.type = NodeType::audio;
    CopySpec otherSound{2, "b.mp3"};
    otherSound.type = NodeType::audio;
    struct Case {
        const char* what;
        GroupSpec group;
        std::vector<C> holding;  // in the order of their raw values
    };
    const std::vector<Case> cases{
        {"an exact group of images", {EquivalenceKind::exactHash, {{1, "a.jpg"}, {2, "b.jpg"}}, 1},
         {C::all, C::cleaned, C::emptyExact, C::emptySimilar, C::selected, C::allDuplicates, C::images}},
        {"a similar group of sounds", {EquivalenceKind::similarAudio, {sound, otherSound}, 1},
         {C::all, C::cleaned, C::emptyExact, C::emptySimilar, C::selected, C::allSimilars, C::similarAudio}},
        {"one copy remaining", {EquivalenceKind::exactHash, {{1, "a.jpg"}, ignored}, 1}, {}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto spec = c.group;
        // Gives each case identifiers of its own in the shared store: copies 1 and 2 become 11 and
        // 12 in the first case, 21 and 22 in the second.
        base += 10;
        for (auto& copy : spec.copies) copy.identifier += base;
        // The original moves by the same amount, or it would name no copy of the group. Each spec
        // has to set one, since the optional is read unchecked.
        spec.originalID = *spec.originalID + base;
        auto group = store.group(spec);
        ResultGroups list(ResultGroups::Groups{group});
        const auto held = [&] {
            std::vector<C> holding;
            // Tries the raw values from 0 up, so the result comes in ascending order and the
            // expected lists have to be written that way. A criterion numbered above similarAudio
            // would go untested.
            for (int raw = 0; raw <= static_cast<int>(C::similarAudio); ++raw) {
                if (list.holdsGroupAt(0, static_cast<C>(raw))) holding.push_back(static_cast<C>(raw));
            }
            return holding;
        };
        EXPECT_EQ(held(), c.holding);
        // Once all but one copy are ignored and the list forgets, no category holds the group.
        for (std::size_t index = 1; index < spec.copies.size(); ++index) {
            // Starting at index 1 leaves the first copy as the only one remaining, one short of
            // the two a category needs.
            store.member(group, spec.copies[index].identifier)->setIgnored(true);
        }
        list.forgetFacts();
        EXPECT_EQ(held(), std::vector<C>{});
    }
}

}  // namespace
}  // namespace resultcategoriestest
