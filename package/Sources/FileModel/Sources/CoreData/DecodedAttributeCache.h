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
        if (frozen_ && current_) return current_->value;
        if (holdsStoredValue(object, key)) return current_->value;
        const objectstore::Value& stored = object.valueReference(key);
        if (other_ && stored == other_->stored) {
            std::swap(current_, other_);
        } else {
            Entry fresh{stored, std::forward<Decode>(decode)()};
            other_ = std::move(current_);
            current_ = std::move(fresh);
        }
        checkedAtCount_ = object.valuesChangeCount();
        return current_->value;
    }

    // Whether a value was decoded from bytes that are no longer the stored ones.
    bool isStale(const objectstore::ManagedObject& object, std::string_view key) const {
        return current_ && !holdsStoredValue(object, key);
    }
    void setFrozen(bool frozen) { frozen_ = frozen; }

    // Announces that `stored` decodes to `value`, ahead of writing those bytes: the read after the
    // write takes it. The caller guarantees that decoding `stored` gives `value`.
    void remember(objectstore::Value stored, T value) const {
        if (current_ && current_->stored == stored) return;
        other_ = Entry{std::move(stored), std::move(value)};
    }

    // The bytes a kept value was decoded from or archived to; none when `value` is not kept. Kept
    // values are compared by identity (the same objects), never decoded or archived for it.
    const objectstore::Value* bytesOf(const T& value) const {
        // An empty value is also what bytes that do not decode give: never answered with bytes.
        if (value == T{}) return nullptr;
        for (const auto* entry : {&current_, &other_}) {
            if (*entry && (*entry)->value == value) return &(*entry)->stored;
        }
        return nullptr;
    }

    void reset() {
        current_.reset();
        other_.reset();
    }

private:
    // Whether current_ was decoded from the stored bytes. The bytes are compared only when the
    // object's values changed since the last check: reads between changes (every member of a group
    // reads its selection) then make no pass over the archive. A fault is always read, which loads
    // it (a load counts as a change).
    bool holdsStoredValue(const objectstore::ManagedObject& object, std::string_view key) const {
        if (!current_) return false;
        if (!object.isFault() && object.valuesChangeCount() == checkedAtCount_) return true;
        if (object.valueReference(key) != current_->stored) return false;
        checkedAtCount_ = object.valuesChangeCount();
        return true;
    }

    struct Entry {
        objectstore::Value stored;
        T value;
    };

    bool frozen_ = false;
    mutable std::optional<Entry> current_;
    mutable std::optional<Entry> other_;
    // The object's change count when current_ was last found to hold the stored bytes.
    mutable std::uint64_t checkedAtCount_ = 0;
};

}  // namespace quorin
