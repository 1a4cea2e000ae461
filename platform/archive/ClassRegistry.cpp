/*
 * Keeps a hash table from names to decoders that threads can search without a lock. Writers take
 * turns under adding_, finish an entry or a whole new table, then publish it with a release store
 * that the acquire loads in find pair with. Entries and decoders sit in deques, whose elements
 * stay put as they grow, so published pointers stay good.
 */
#include "platform/archive/ClassRegistry.h"

namespace quorin::archive {

namespace {

// At most half the buckets are taken, so a probe meets an empty bucket soon.
constexpr std::size_t kInitialCapacity = 64;

}  // namespace

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

ClassRegistry::Table::Table(std::size_t capacity)
    : mask(capacity - 1), buckets(std::make_unique<std::atomic<Entry*>[]>(capacity)) {}

ClassRegistry::ClassRegistry() {
    // The first table exists from construction on, so add can use tables_.back() and find can
    // dereference table_ unchecked.
    tables_.push_back(std::make_unique<Table>(kInitialCapacity));
    table_.store(tables_.back().get(), std::memory_order_release);
}

ClassRegistry::~ClassRegistry() = default;

void ClassRegistry::insert(Table& table, Entry& entry) {
    std::size_t bucket = entry.hash & table.mask;
    while (table.buckets[bucket].load(std::memory_order_relaxed) != nullptr) bucket = (bucket + 1) & table.mask;
    // Release: a reader that sees the entry sees its name and hash.
    table.buckets[bucket].store(&entry, std::memory_order_release);
}

void ClassRegistry::add(std::string_view className, ClassDecoder decoder) {
    std::lock_guard lock(adding_);
    const ClassDecoder* stored = &decoders_.emplace_back(std::move(decoder));
    // Under the lock no other writer changes the table, so relaxed loads see the latest one.
    const std::size_t hash = std::hash<std::string_view>()(className);
    Table& table = *tables_.back();
    for (std::size_t bucket = hash & table.mask;; bucket = (bucket + 1) & table.mask) {
        Entry* entry = table.buckets[bucket].load(std::memory_order_relaxed);
        if (!entry) break;
        if (entry->hash == hash && entry->name == className) {
            entry->decoder.store(stored, std::memory_order_release);
            return;
        }
    }
    Entry& entry = entries_.emplace_back();
    entry.name = className;
    entry.hash = hash;
    entry.decoder.store(stored, std::memory_order_relaxed);
    // The count includes the new entry: with 64 buckets the 33rd gives 66 > 64 and leads to a
    // table of 128. Capacities stay powers of two, which masking needs. The larger table is filled
    // before table_ points to it, so readers see either table complete.
    if (2 * entries_.size() > table.mask + 1) {
        auto larger = std::make_unique<Table>(2 * (table.mask + 1));
        for (Entry& each : entries_) insert(*larger, each);
        tables_.push_back(std::move(larger));
        table_.store(tables_.back().get(), std::memory_order_release);
    } else {
        insert(table, entry);
    }
}

const ClassDecoder* ClassRegistry::find(std::string_view className) const {
    const Table& table = *table_.load(std::memory_order_acquire);
    const std::size_t hash = std::hash<std::string_view>()(className);
    for (std::size_t bucket = hash & table.mask;; bucket = (bucket + 1) & table.mask) {
        const Entry* entry = table.buckets[bucket].load(std::memory_order_acquire);
        // Entries are never removed, so an empty bucket ends the probe.
        if (!entry) return nullptr;
        if (entry->hash == hash && entry->name == className) return entry->decoder.load(std::memory_order_acquire);
    }
}

}  // namespace quorin::archive
