#pragma once
// SampledDigestTable: the sampled-digest prefilter's entries, one record per requested node, found
// by the node's path and by its sample.
//
// A record is one block of the table's memory: a 32-byte header, the sample's bytes and the node's
// waiting record (SampledDigestPrefilter::WaitingNode), made in place. The two indexes are
// open-addressing tables of 8-byte references to records, one per lock share: the nodes' by the
// hash of path and kind, the samples' by the hash of the sample, each referring to the first holder
// of a sample, whose later holders are chained through their records. A reference keeps 16 bits of
// its record's hash beside the address, so a probe reads another record only when those bits meet.
// Node-based maps cost a block per entry in each index, a vector per shared sample and a shared
// control block per waiting record: about 230 bytes an entry, against about 120 here.
//
// Cost: inserting, looking up and removing are O(1) expected (linear probing, at most three
// quarters full, doubling as it grows), plus, for a holder removed from a shared sample, a walk of
// that sample's holders. Records are never moved; their bytes stay taken until the table ends.
// Not safe from several threads by itself: each share's index is used under its share's lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"
#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"

namespace quorin {

// A node's entry. Its sample's holders are chained under the sample's share's lock; its waiting
// record lives while the table indexes the entry or a digest() that took the holder still uses it.
class SampledDigestEntry {
public:
    struct Sample {
        std::span<const std::uint8_t> data;
        std::int64_t size;
        HashKind kind;
        std::uint32_t hash;  // of data, size and kind (SampleHash)
    };

    // The bytes of a record whose sample has `sampleLength` bytes and whose waiting record
    // `nodeBytes`, of at most kNodeAlignment.
    static constexpr std::size_t kNodeAlignment = SampledDigestPrefilter::kWaitingNodeAlignment;
    static std::size_t blockBytes(std::size_t sampleLength, std::size_t nodeBytes);
    // Puts the header and the sample's bytes in `block` (of blockBytes()); the waiting record is
    // made in nodePlace() next, then adopted.
    static SampledDigestEntry* makeIn(void* block, const Sample& sample, std::uint32_t nodeHash, HashKind nodeKind,
                                      bool sampleIsWhole);

    void* nodePlace();
    // The waiting record made in nodePlace(), which the entry now destroys when its last hold ends
    // (destroyed at once, with an error thrown, when it does not start there).
    void adoptNode(SampledDigestPrefilter::WaitingNode* node);

    SampledDigestPrefilter::WaitingNode& node();
    const SampledDigestPrefilter::WaitingNode& node() const;

    std::span<const std::uint8_t> sampleData() const;
    Sample sample() const { return {sampleData(), sampleSize_, static_cast<HashKind>(sampleKind_), sampleHash_}; }
    bool sampleEquals(const Sample& sample) const;
    bool sampleIsWhole() const { return sampleIsWhole_; }

    std::uint32_t nodeHash() const { return nodeHash_; }
    std::uint32_t sampleHash() const { return sampleHash_; }
    HashKind nodeKind() const { return static_cast<HashKind>(nodeKind_); }

    // Under the sample's share's lock.
    bool waiting() const { return waiting_; }
    SampledDigestEntry* nextHolder() const { return nextHolder_; }
    void setNextHolder(SampledDigestEntry* next) { nextHolder_ = next; }
    // Marks the holder's full digest as started and adds a hold for its taker.
    void take();

    // Drops one hold (the index's, or a taker's); the last destroys the waiting record.
    void release();

private:
    SampledDigestEntry(const Sample& sample, std::uint32_t nodeHash, HashKind nodeKind, bool sampleIsWhole);

    SampledDigestEntry* nextHolder_ = nullptr;
    std::int64_t sampleSize_;
    std::uint32_t nodeHash_;
    std::uint32_t sampleHash_;
    std::uint32_t sampleLength_;
    // A HashKind each, in a byte (the enumeration takes four).
    std::uint8_t sampleKind_;
    std::uint8_t nodeKind_;
    bool sampleIsWhole_ : 1;
    // Until the holder's full digest starts; afterwards the holder only marks its sample as shared.
    bool waiting_ : 1 = true;
    // The index's hold and a taker's: a holder is taken once, so two at most.
    std::atomic<std::uint8_t> holds_{1};
};

// One share's open-addressing index of entries by a 32-bit hash (the node's or the sample's).
class SampledDigestIndex {
public:
    using HashOf = std::uint32_t (*)(const SampledDigestEntry&);

    SampledDigestIndex(std::pmr::memory_resource* memory, HashOf hashOf) : slots_(memory), hashOf_(hashOf) {}
    // Leaves `other` empty, so that only one of them visits the entries.
    SampledDigestIndex(SampledDigestIndex&& other) noexcept : slots_(other.slots_.get_allocator()), hashOf_(other.hashOf_) {
        swap(other);
    }
    SampledDigestIndex(const SampledDigestIndex&) = delete;
    SampledDigestIndex& operator=(const SampledDigestIndex&) = delete;

    // The slot of the first entry of `hash` that `matches`; none (npos) when there is none.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    template <typename Matches>
    std::size_t find(std::uint32_t hash, Matches&& matches) const {
        if (slots_.empty()) return npos;
        const std::uint64_t tag = tagOf(hash);
        for (std::size_t slot = homeOf(hash);; slot = (slot + 1) & mask()) {
            const std::uint64_t value = slots_[slot];
            if (value == 0) return npos;
            if ((value & kTagMask) == tag && matches(*entryOf(value))) return slot;
        }
    }
    // The slot that refers to `entry`; npos when none does.
    std::size_t slotOf(const SampledDigestEntry& entry) const;

    SampledDigestEntry& at(std::size_t slot) const { return *entryOf(slots_[slot]); }
    // Refers the slot to `entry`, of the same hash.
    void replace(std::size_t slot, SampledDigestEntry& entry) { slots_[slot] = valueOf(entry, hashOf_(entry)); }
    // Adds a reference to `entry`; growing may throw, which leaves the index as it was.
    void insert(SampledDigestEntry& entry);
    void erase(std::size_t slot);

    std::size_t size() const { return count_; }
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const auto value : slots_) {
            if (value != 0) visit(*entryOf(value));
        }
    }
    // Gives the slots' memory back (to a table's memory: unmapped when it is large).
    void clear();

    void swap(SampledDigestIndex& other) noexcept;

private:
    // The tag takes the high 16 bits of a reference: a user-space address on Linux has them clear.
    static constexpr unsigned kTagShift = 48;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kTagShift) - 1;
    static constexpr std::uint64_t kTagMask = ~kAddressMask;

    static std::uint64_t tagOf(std::uint32_t hash) { return std::uint64_t{hash & 0xFFFFu} << kTagShift; }
    static std::uint64_t valueOf(const SampledDigestEntry& entry, std::uint32_t hash);
    static SampledDigestEntry* entryOf(std::uint64_t value) {
        return reinterpret_cast<SampledDigestEntry*>(value & kAddressMask);
    }
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t homeOf(std::uint32_t hash) const { return homeIn(hash, bits_); }
    // Spread again: the entries of one share have the high bits of their hashes in common.
    static std::size_t homeIn(std::uint32_t hash, unsigned bits) {
        return static_cast<std::uint32_t>(hash * 0x9E3779B1u) >> (32 - bits);
    }
    void growTo(std::size_t capacity);

    std::pmr::vector<std::uint64_t> slots_;  // a power of two of them, or none; 0 is an empty slot
    std::size_t count_ = 0;
    unsigned bits_ = 0;
    HashOf hashOf_;
};

}  // namespace quorin
