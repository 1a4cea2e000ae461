/*
 * Checks a hash index of entries laid out in arena blocks, and the holds that keep alive a waiting
 * record built inside such a block. `Entries` makes numbered entries whose hashes the case
 * chooses, so the index can be driven into equal hashes and wrap-around. `expectHolds` compares
 * the index with a list of what it should hold after inserting, erasing, swapping, moving and
 * clearing. The entries stay in the arena of `Entries`, so one that was erased can be inserted
 * again. The entry tests build records that count their destruction and watch when the count
 * changes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestTable.h"
#include "platform/allocator/MappedArena.h"

namespace quorin {
namespace {

using Entry = SampledDigestEntry;
using WaitingNode = SampledDigestPrefilter::WaitingNode;

// Another polymorphic base, to put before the waiting record's.
class OtherBase {
public:
    virtual ~OtherBase() = default;
    std::uint64_t other = 0;
};

// A waiting record that counts its destruction, its waiting record's base after `Before`.
template <typename... Before>
class DestructionCountingRecord final : public Before..., public WaitingNode {
public:
    // Keeps a reference, so the counter must outlive the record.
    explicit DestructionCountingRecord(int& destroyed) : destroyed_(destroyed) {}
    ~DestructionCountingRecord() override { ++destroyed_; }
    std::string path() const override { return "/counted"; }
    SampledDigestPrefilter::Request takeRequest() override { return {}; }

private:
    int& destroyed_;
};
using CountedNode = DestructionCountingRecord<>;
// A record whose waiting record's base does not start it.
using MisplacedNode = DestructionCountingRecord<OtherBase>;

// Entries made in an arena of their own: the sample of entry i is its number's four bytes, and its
// node's and sample's hash are the case's hash of i.
class Entries {
public:
    explicit Entries(std::function<std::uint32_t(std::uint32_t)> hashOf) : hashOf_(std::move(hashOf)) {}

    // Call with 0, 1, 2 and so on: `operator[]` looks entries up by the order they were made, and
    // `expectHolds` rebuilds the sample of entry i from its position. The block has room for the
    // sample's bytes and none for a waiting record, so these entries must not be given one.
    Entry& make(std::uint32_t i) {
        const auto bytes = bytesOf(i);
        const Entry::Sample sample{bytes, 4, HashKind::exact, hashOf_(i)};
        auto* block = memory_.allocate(Entry::blockBytes(bytes.size(), 0), Entry::kNodeAlignment);
        auto* entry = Entry::makeIn(block, sample, hashOf_(i), HashKind::exact, false);
        made_.push_back(entry);
        return *entry;
    }
    Entry& operator[](std::size_t i) const { return *made_.at(i); }
    std::size_t size() const { return made_.size(); }
    std::uint32_t hashOf(std::uint32_t i) const { return hashOf_(i); }
    // Low byte first, so 258 gives {2, 1, 0, 0}. Different numbers give different bytes, which
    // keeps entries apart even when their hashes are equal.
    static std::array<std::uint8_t, 4> bytesOf(std::uint32_t i) {
        return {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), std::uint8_t(i >> 24)};
    }

private:
    std::function<std::uint32_t(std::uint32_t)> hashOf_;
    // Owns the blocks that `made_` points into, so the entries are valid just as long as this
    // object.
    allocator::MappedArena memory_;
    std::vector<Entry*> made_;
};

std::uint32_t nodeHashOf(const Entry& entry) { return entry.nodeHash(); }

// The hash whose home is the last slot at every capacity: the index multiplies a hash by
// 0x9E3779B1 and keeps the high bits, so this is the product's all-ones inverse image.
std::uint32_t hashAtTheLastSlot() {
    // The factor is odd, so it has an inverse modulo 2^32. An odd number is its own inverse modulo
    // 8, which makes the factor itself a valid start for the steps below.
    const std::uint32_t factor = 0x9E3779B1u;
    std::uint32_t inverse = factor;
    for (int i = 0; i < 5; ++i) inverse *= 2u - factor * inverse;  // Newton's step, 2 bits to 32
    // Factor times inverse is 1, so factor times the negated inverse is -1, or 0xFFFFFFFF. Its
    // high bits are all ones however many of them the index keeps.
    return 0u - inverse;
}

struct IndexCase {
    const char* name;
    std::function<std::uint32_t(std::uint32_t)> hashOf;
};

// Each case strains probing differently. With one hash, the sample's bytes alone tell entries
// apart; with one tag, the low 16 bits agree and the high ones differ. In the last case odd
// entries share the last slot as their home, so their run must continue at slot 0. For even ones
// the product is 0xFFFFFFFF - 0x9E3779B1 = 0x61C8864E, which is slot 6 of 16.
std::vector<IndexCase> indexCases() {
    return {
        {"spread hashes", [](std::uint32_t i) { return i * 2654435761u; }},
        {"one hash for every entry", [](std::uint32_t) { return 0x12345678u; }},
        {"one tag, other homes", [](std::uint32_t i) { return (i << 16) | 0xBEEFu; }},
        {"seven hashes", [](std::uint32_t i) { return (i % 7) * 0x01000193u; }},
        {"runs that wrap past the last slot", [last = hashAtTheLastSlot()](std::uint32_t i) { return i % 2 ? last : last ^ 1u; }},
    };
}

// Whether the index holds exactly `expected`, each once, each found from its hash and sample.
void expectHolds(const SampledDigestIndex& index, const Entries& entries, const std::vector<bool>& expected) {
    std::map<const Entry*, int> visits;
    // Counting visits by address shows an entry visited twice as well as one left out.
    index.forEach([&](Entry& entry) { ++visits[&entry]; });
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::size_t slot = index.slotOf(entry);
        if (!expected[i]) {
            EXPECT_EQ(slot, SampledDigestIndex::npos) << "entry " << i << " was erased";
            EXPECT_EQ(visits.count(&entry), 0u) << i;
            continue;
        }
        ++count;
        ASSERT_NE(slot, SampledDigestIndex::npos) << "entry " << i;
        EXPECT_EQ(&index.at(slot), &entry) << i;
        EXPECT_EQ(visits[&entry], 1) << i;
        const auto bytes = Entries::bytesOf(static_cast<std::uint32_t>(i));
        const Entry::Sample sample{bytes, 4, HashKind::exact, entries.hashOf(static_cast<std::uint32_t>(i))};
        // The search starts from the sample's hash while the index places entries by node hash.
        // This works because `Entries::make` gives both the same value.
        const std::size_t found = index.find(sample.hash, [&](const Entry& candidate) { return candidate.sampleEquals(sample); });
        ASSERT_NE(found, SampledDigestIndex::npos) << i;
        EXPECT_EQ(&index.at(found), &entry) << i;
    }
    EXPECT_EQ(index.size(), count);
    // Equal counts rule out a visit to something that is not among the expected entries.
    EXPECT_EQ(visits.size(), count);
}

// An index grows by doubling from 16 slots: 1,000 entries take it through seven growths, and
// erasing every third moves later entries of their runs back over the holes.
TEST(SampledDigestIndexTests, FindsEveryEntryAcrossGrowthAndErasure) {
    constexpr std::uint32_t kEntries = 1000;
    for (const auto& testCase : indexCases()) {
        SCOPED_TRACE(testCase.name);
        Entries entries(testCase.hashOf);
        allocator::MappedArena memory;
        // The index takes its memory from an arena declared before it, so the arena is destroyed
        // after it.
        SampledDigestIndex index(&memory, &nodeHashOf);
        std::vector<bool> held(kEntries, false);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            index.insert(entries.make(i));
            held[i] = true;
        }
        expectHolds(index, entries, held);

        for (std::uint32_t i = 0; i < kEntries; i += 3) {
            // The slot is looked up anew for each erasure, because the erasure before it may have
            // moved this entry.
            const std::size_t slot = index.slotOf(entries[i]);
            ASSERT_NE(slot, SampledDigestIndex::npos) << i;
            index.erase(slot);
            held[i] = false;
        }
        expectHolds(index, entries, held);

        // Puts back the 334 entries erased above, so insertion is also tried on a table that has
        // already closed up its holes.
        for (std::uint32_t i = 0; i < kEntries; i += 3) {
            index.insert(entries[i]);
            held[i] = true;
        }
        expectHolds(index, entries, held);

        // Erased from the last to the first, the runs empty from their ends.
        for (std::uint32_t i = kEntries; i-- > 0;) {
            const std::size_t slot = index.slotOf(entries[i]);
            ASSERT_NE(slot, SampledDigestIndex::npos) << i;
            index.erase(slot);
            held[i] = false;
        }
        expectHolds(index, entries, held);
    }
}

TEST(SampledDigestIndexTests, ASwapOrMoveTakesTheEntriesAlongAndAClearedIndexIsEmpty) {
    Entries entries([](std::uint32_t i) { return i * 2654435761u; });
    allocator::MappedArena memory;
    SampledDigestIndex index(&memory, &nodeHashOf);
    // 40 entries exceed both 16 and 32 slots, so the table that is swapped and moved below has
    // already grown.
    for (std::uint32_t i = 0; i < 40; ++i) index.insert(entries.make(i));

    SampledDigestIndex swapped(&memory, &nodeHashOf);
    swapped.swap(index);
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.slotOf(entries[0]), SampledDigestIndex::npos);
    SampledDigestIndex moved(std::move(swapped));
    // The moved-from index is read on purpose: it must report size 0 and visit nothing.
    EXPECT_EQ(swapped.size(), 0u);
    int visited = 0;
    swapped.forEach([&](Entry&) { ++visited; });
    EXPECT_EQ(visited, 0) << "a moved-from index visits nothing";
    expectHolds(moved, entries, std::vector<bool>(40, true));

    moved.clear();
    expectHolds(moved, entries, std::vector<bool>(40, false));
    // Clearing drops the index's pointers and not the entries, so entry 7 can go straight back in,
    // and the cleared index must accept it.
    moved.insert(entries[7]);
    EXPECT_EQ(&moved.at(moved.slotOf(entries[7])), &entries[7]);
}

TEST(SampledDigestEntryTests, ASampleEqualsOnlyOneOfTheSameBytesSizeAndKind) {
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    const std::array<std::uint8_t, 4> otherBytes{1, 2, 3, 5};
    const Entry::Sample kept{bytes, 100, HashKind::exact, 77};
    // The samples are built over the two arrays above, which therefore have to outlive the cases.
    struct Case {
        const char* name;
        Entry::Sample sample;
        bool equal;
    };
    const Case cases[] = {
        {"the same", kept, true},
        {"other bytes", {otherBytes, 100, HashKind::exact, 77}, false},
        {"fewer bytes", {std::span(bytes).first(3), 100, HashKind::exact, 77}, false},
        {"another size", {bytes, 101, HashKind::exact, 77}, false},
        {"another kind", {bytes, 100, HashKind::exactAudioContent, 77}, false},
        {"another hash", {bytes, 100, HashKind::exact, 78}, false},
    };
    allocator::MappedArena memory;
    // The node's hash and kind (5, exactAudioContent) differ from the sample's (77, exact), so a
    // mix-up of the two pairs would show in the checks below.
    auto* entry = Entry::makeIn(memory.allocate(Entry::blockBytes(bytes.size(), 0), Entry::kNodeAlignment), kept, 5,
                                HashKind::exactAudioContent, true);
    for (const auto& testCase : cases) {
        EXPECT_EQ(entry->sampleEquals(testCase.sample), testCase.equal) << testCase.name;
    }
    EXPECT_EQ(entry->nodeHash(), 5u);
    EXPECT_EQ(entry->nodeKind(), HashKind::exactAudioContent);
    EXPECT_TRUE(entry->sampleIsWhole());
    // Nobody has called `take`, so the entry still counts as waiting.
    EXPECT_TRUE(entry->waiting());
}

// The index's hold and a taker's: the record goes with the last, whichever it is.
TEST(SampledDigestEntryTests, TheWaitingRecordEndsWithTheLastHold) {
    struct Case {
        const char* name;
        bool taken;
        bool takerEndsFirst;
    };
    const Case cases[] = {
        {"never taken", false, false},
        {"taken, the taker ends first", true, true},
        {"taken, the index lets go first", true, false},
    };
    const std::array<std::uint8_t, 20> bytes{};
    const Entry::Sample sample{bytes, 20, HashKind::exact, 1};
    allocator::MappedArena memory;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        int destroyed = 0;
        auto* entry = Entry::makeIn(memory.allocate(Entry::blockBytes(bytes.size(), sizeof(CountedNode)), Entry::kNodeAlignment),
                                    sample, 2, HashKind::exact, false);
        // The record is built in the room that `blockBytes` reserved for its size, and the entry
        // then answers for ending it. The last `release` runs its destructor.
        entry->adoptNode(new (entry->nodePlace()) CountedNode(destroyed));
        EXPECT_EQ(entry->node().path(), "/counted");
        if (testCase.taken) {
            entry->take();
            EXPECT_FALSE(entry->waiting());
            // `take` added a second hold, so this release leaves one and the record must survive
            // it.
            entry->release();
            EXPECT_EQ(destroyed, 0);
        }
        // Drops the one hold left in each case: the index's own if nobody took the entry,
        // otherwise whichever remains of the two.
        entry->release();
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(SampledDigestEntryTests, ARecordWhoseWaitingNodeDoesNotStartItIsRefusedAndDestroyed) {
    const std::array<std::uint8_t, 20> bytes{};
    const Entry::Sample sample{bytes, 20, HashKind::exact, 1};
    allocator::MappedArena memory;
    int destroyed = 0;
    auto* entry = Entry::makeIn(memory.allocate(Entry::blockBytes(bytes.size(), sizeof(MisplacedNode)), Entry::kNodeAlignment),
                                sample, 2, HashKind::exact, false);
    // `OtherBase` comes first in this type, so its `WaitingNode` part lies further on than
    // `nodePlace`.
    auto* made = new (entry->nodePlace()) MisplacedNode(destroyed);
    EXPECT_THROW(entry->adoptNode(made), std::logic_error);
    // The refusing `adoptNode` has already destroyed the record, so `made` dangles here and a
    // caller must not destroy it again.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace quorin
