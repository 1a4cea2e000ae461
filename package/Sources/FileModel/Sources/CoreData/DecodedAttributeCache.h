#pragma once
// The decoded form of one transformable attribute, kept with the bytes it was decoded from. A read
// whose bytes are unchanged answers from the cache, whichever path wrote them (a setter, undo, a
// merge from another context); changed bytes are decoded again. While frozen, reads answer the
// cached value as it is, so that change notices can read the value from before a change that
// already happened. Used on the owner's queue only.
//
// Two decoded forms are kept: the one read last and the one before it (or one a writer announced
// with remember()). Undo and redo swap an attribute between two stored values, and a setter has
// the value it archives, so neither needs to decode again. A write of a value the cache holds
// takes its bytes (bytesOf) instead of archiving it again. Each kept value is what its bytes
// decode to, so a read answers the same as decoding the stored bytes would.

#include <optional>
#include <string>
#include <utility>

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

template <typename T>
class DecodedAttributeCache {
public:
    // `decode` turns the attribute's current bytes into T (an empty T for bytes that do not decode).
    template <typename Decode>
    const T& get(const objectstore::ManagedObject& object, const std::string& key, Decode&& decode) const {
        if (frozen_ && current_) return current_->value;
        const objectstore::Value& stored = object.valueReference(key);
        if (current_ && stored == current_->stored) return current_->value;
        if (other_ && stored == other_->stored) {
            std::swap(current_, other_);
            return current_->value;
        }
        Entry fresh{object.value(key), std::forward<Decode>(decode)()};
        other_ = std::move(current_);
        current_ = std::move(fresh);
        return current_->value;
    }

    // Whether a value was decoded from bytes that are no longer the stored ones.
    bool isStale(const objectstore::ManagedObject& object, const std::string& key) const {
        return current_ && object.valueReference(key) != current_->stored;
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
    struct Entry {
        objectstore::Value stored;
        T value;
    };

    bool frozen_ = false;
    mutable std::optional<Entry> current_;
    mutable std::optional<Entry> other_;
};

}  // namespace quorin
