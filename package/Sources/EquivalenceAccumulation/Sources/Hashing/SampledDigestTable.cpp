#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestTable.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace quorin {
namespace {

constexpr std::size_t kBlockAlignment = SampledDigestEntry::kNodeAlignment;

constexpr std::size_t roundedUp(std::size_t bytes) { return (bytes + kBlockAlignment - 1) & ~(kBlockAlignment - 1); }

// Every record is read on each probe that meets its tag and by each digest that shares its sample.
static_assert(sizeof(SampledDigestEntry) == 32, "an entry's header stays 32 bytes");

constexpr std::size_t kSmallestCapacity = 16;

}  // namespace

SampledDigestEntry::SampledDigestEntry(const Sample& sample, std::uint32_t nodeHash, HashKind nodeKind, bool sampleIsWhole)
    : sampleSize_(sample.size),
      nodeHash_(nodeHash),
      sampleHash_(sample.hash),
      sampleLength_(static_cast<std::uint32_t>(sample.data.size())),
      sampleKind_(static_cast<std::uint8_t>(sample.kind)),
      nodeKind_(static_cast<std::uint8_t>(nodeKind)),
      sampleIsWhole_(sampleIsWhole) {}

std::size_t SampledDigestEntry::blockBytes(std::size_t sampleLength, std::size_t nodeBytes) {
    return sizeof(SampledDigestEntry) + roundedUp(sampleLength) + roundedUp(nodeBytes);
}

SampledDigestEntry* SampledDigestEntry::makeIn(void* block, const Sample& sample, std::uint32_t nodeHash, HashKind nodeKind,
                                               bool sampleIsWhole) {
    auto* entry = new (block) SampledDigestEntry(sample, nodeHash, nodeKind, sampleIsWhole);
    std::ranges::copy(sample.data, reinterpret_cast<std::uint8_t*>(entry + 1));
    return entry;
}

void* SampledDigestEntry::nodePlace() { return reinterpret_cast<std::uint8_t*>(this + 1) + roundedUp(sampleLength_); }

void SampledDigestEntry::adoptNode(SampledDigestPrefilter::WaitingNode* node) {
    // The record is found again from the entry alone: its base must start where it was made, as a
    // class whose one base is the waiting record's has it.
    if (static_cast<void*>(node) == nodePlace()) return;
    std::destroy_at(node);
    throw std::logic_error("a waiting record's base must start the record");
}

SampledDigestPrefilter::WaitingNode& SampledDigestEntry::node() {
    return *std::launder(static_cast<SampledDigestPrefilter::WaitingNode*>(nodePlace()));
}

const SampledDigestPrefilter::WaitingNode& SampledDigestEntry::node() const {
    return const_cast<SampledDigestEntry*>(this)->node();
}

std::span<const std::uint8_t> SampledDigestEntry::sampleData() const {
    return {reinterpret_cast<const std::uint8_t*>(this + 1), sampleLength_};
}

bool SampledDigestEntry::sampleEquals(const Sample& sample) const {
    return sampleHash_ == sample.hash && sampleKind_ == static_cast<std::uint8_t>(sample.kind) && sampleSize_ == sample.size &&
           std::ranges::equal(sampleData(), sample.data);
}

void SampledDigestEntry::take() {
    waiting_ = false;
    holds_.fetch_add(1, std::memory_order_relaxed);
}

void SampledDigestEntry::release() {
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) std::destroy_at(&node());
}

std::uint64_t SampledDigestIndex::valueOf(const SampledDigestEntry& entry, std::uint32_t hash) {
    const auto address = reinterpret_cast<std::uintptr_t>(&entry);
    if ((address & kTagMask) != 0) throw std::length_error("an entry's address leaves no room for its tag");
    return address | tagOf(hash);
}

std::size_t SampledDigestIndex::slotOf(const SampledDigestEntry& entry) const {
    return find(hashOf_(entry), [&](const SampledDigestEntry& candidate) { return &candidate == &entry; });
}

void SampledDigestIndex::insert(SampledDigestEntry& entry) {
    const std::uint32_t hash = hashOf_(entry);
    const std::uint64_t value = valueOf(entry, hash);
    // At most three quarters full: a probe for an absent key, the usual one, stays a few slots.
    if (4 * (count_ + 1) > 3 * slots_.size()) growTo(std::max(kSmallestCapacity, 2 * slots_.size()));
    std::size_t slot = homeOf(hash);
    while (slots_[slot] != 0) slot = (slot + 1) & mask();
    slots_[slot] = value;
    ++count_;
}

void SampledDigestIndex::erase(std::size_t slot) {
    // Backward shift: each later entry of the run moves into the hole when its home is not between
    // the hole and itself, so no slot is left marked as deleted and probes stay short.
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask();; next = (next + 1) & mask()) {
        const std::uint64_t value = slots_[next];
        if (value == 0) break;
        const std::size_t home = homeOf(hashOf_(*entryOf(value)));
        const bool staysAfterHole = ((next - home) & mask()) < ((next - hole) & mask());
        if (staysAfterHole) continue;
        slots_[hole] = value;
        hole = next;
    }
    slots_[hole] = 0;
    --count_;
}

void SampledDigestIndex::growTo(std::size_t capacity) {
    std::pmr::vector<std::uint64_t> grown(capacity, 0, slots_.get_allocator());
    const unsigned bits = static_cast<unsigned>(std::countr_zero(capacity));
    for (const auto value : slots_) {
        if (value == 0) continue;
        std::size_t slot = homeIn(hashOf_(*entryOf(value)), bits);
        while (grown[slot] != 0) slot = (slot + 1) & (capacity - 1);
        grown[slot] = value;
    }
    slots_.swap(grown);
    bits_ = bits;
}

void SampledDigestIndex::clear() {
    std::pmr::vector<std::uint64_t>(slots_.get_allocator()).swap(slots_);
    count_ = 0;
    bits_ = 0;
}

void SampledDigestIndex::swap(SampledDigestIndex& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(count_, other.count_);
    std::swap(bits_, other.bits_);
    std::swap(hashOf_, other.hashOf_);
}

}  // namespace quorin
