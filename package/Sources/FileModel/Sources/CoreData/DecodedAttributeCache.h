#pragma once
// The decoded form of one transformable attribute, kept with the bytes it was decoded from. While
// the object's values have not changed since the cache last looked (its change count), a read
// answers at once; after a change, whichever path made it (a setter, undo, a merge from another
// context, a refresh), the stored bytes are compared once with the kept ones and decoded again only
// when they differ. While frozen, reads answer the cached value as it is, so that change notices can
// read the value from before a change that already happened. Used on the owner's queue only.
//
// Two decoded forms are kept: the one read last and the one before it (or one a writer announced
// with remember()). Undo and redo swap an attribute between two stored values, and a setter has
// the value it archives, so neither needs to decode again. A write of a value the cache holds
// takes its bytes (bytesOf) instead of archiving it again. Each kept value is what its bytes
// decode to, so a read answers the same as decoding the stored bytes would.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

template <typename T>
class DecodedAttributeCache {
public:
    // `decode` turns the attribute's current bytes into T (an empty T for bytes that do not decode).
    template <typename Decode>
    const T& get(const objectstore::ManagedObject& object, std::string_view key, Decode&& decode) const {
        if (frozen_ && current()) return kept_->current->value;
        if (holdsStoredValue(object, key)) return kept_->current->value;
        const objectstore::Value& stored = object.valueReference(key);
        Kept& kept = keptMade();
        if (kept.other && stored == kept.other->stored) {
            std::swap(kept.current, kept.other);
        } else {
            Entry fresh{stored, std::forward<Decode>(decode)()};
            kept.other = std::move(kept.current);
            kept.current = std::move(fresh);
        }
        kept.checkedAtCount = object.valuesChangeCount();
        return kept.current->value;
    }

    // Whether a value was decoded from bytes that are no longer the stored ones.
    bool isStale(const objectstore::ManagedObject& object, std::string_view key) const {
        return current() && !holdsStoredValue(object, key);
    }
    void setFrozen(bool frozen) { frozen_ = frozen; }

    // Announces that `stored` decodes to `value`, ahead of writing those bytes: the read after the
    // write takes it. The caller guarantees that decoding `stored` gives `value`.
    void remember(objectstore::Value stored, T value) const {
        if (current() && kept_->current->stored == stored) return;
        keptMade().other = Entry{std::move(stored), std::move(value)};
    }

    // The bytes a kept value was decoded from or archived to; none when `value` is not kept. Kept
    // values are compared by identity (the same objects), never decoded or archived for it.
    const objectstore::Value* bytesOf(const T& value) const {
        // An empty value is also what bytes that do not decode give: never answered with bytes.
        if (value == T{} || !kept_) return nullptr;
        for (const auto* entry : {&kept_->current, &kept_->other}) {
            if (*entry && (*entry)->value == value) return &(*entry)->stored;
        }
        return nullptr;
    }

    void reset() { kept_.reset(); }

private:
    struct Entry {
        objectstore::Value stored;
        T value;
    };
    struct Kept {
        std::optional<Entry> current;
        std::optional<Entry> other;
        // The object's change count when `current` was last found to hold the stored bytes.
        std::uint64_t checkedAtCount = 0;
    };

    const Entry* current() const { return kept_ && kept_->current ? &*kept_->current : nullptr; }
    Kept& keptMade() const {
        if (!kept_) kept_ = std::make_unique<Kept>();
        return *kept_;
    }
    // Whether the current value was decoded from the stored bytes. The bytes are compared only when
    // the object's values changed since the last check: reads between changes (every member of a
    // group reads its selection) then make no pass over the archive. A fault is always read, which
    // loads it (a load counts as a change).
    bool holdsStoredValue(const objectstore::ManagedObject& object, std::string_view key) const {
        if (!current()) return false;
        if (!object.isFault() && object.valuesChangeCount() == kept_->checkedAtCount) return true;
        if (object.valueReference(key) != kept_->current->stored) return false;
        kept_->checkedAtCount = object.valuesChangeCount();
        return true;
    }

    bool frozen_ = false;
    // Made at the first value kept: most groups of a large store are fetched and never have their
    // configurations read, and two empty entries inline took over a hundred bytes of each cache,
    // three caches in every group.
    mutable std::unique_ptr<Kept> kept_;
};

}  // namespace quorin
