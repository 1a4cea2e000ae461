#pragma once
// LazyFact<T>: one fact of a matching node that is worked out on first demand and then kept, with
// its own guard (a four-byte one: a scan keeps several facts for each of its files). The states
// are those of FetchableValue: not fetched, fetched with a value, or failed (worked out and found
// absent); a failed fact answers none without asking again.
//
// Two ways of working a fact out, chosen by what the work touches:
// - fetchOnce(): the work runs under this fact's guard, so concurrent first readers wait for the one
//   fetch instead of repeating it. The work may take the guards of other facts of the same node in
//   the order documented on MatchingNode, never a guard of another node, and never this one again.
// - computeOnce(): the work runs with no guard held, so it may read facts of other nodes (the parent,
//   the members of a composite). Readers racing on the first read each compute; the first answer
//   stored is kept and every reader gets it. Use it only where every computation gives an equal
//   answer.
// set() and reset() take the guard too, so a fact may be read and written from any thread.
//
// `Value` keeps the fact's state and value: FetchableValue by default, ValidationReportFactValue for
// a node's validation report, SmallFactValue for a value of a byte or two.

#include <mutex>
#include <optional>
#include <utility>

#include "Tools/Sources/FetchableValue.h"
#include "platform/dispatch/CompactMutex.h"

namespace quorin {

template <typename T, typename Value = FetchableValue<T>>
class LazyFact {
public:
    LazyFact() = default;
    LazyFact(const LazyFact&) = delete;
    LazyFact& operator=(const LazyFact&) = delete;

    // `fetch` answers std::optional<T>: a value is kept as fetched, none as failed.
    template <typename Fetch>
    std::optional<T> fetchOnce(Fetch&& fetch) {
        std::lock_guard lock(mutex_);
        if (fact_.shouldFetch()) fact_ = Value::withFetchedValue(std::forward<Fetch>(fetch)());
        return fact_.value();
    }

    template <typename Compute>
    std::optional<T> computeOnce(Compute&& compute) {
        {
            std::lock_guard lock(mutex_);
            if (!fact_.shouldFetch()) return fact_.value();
        }
        std::optional<T> computed = std::forward<Compute>(compute)();
        std::lock_guard lock(mutex_);
        if (fact_.shouldFetch()) fact_ = Value::withFetchedValue(std::move(computed));
        return fact_.value();
    }

    // A value makes the fact fetched, none makes it failed; either replaces what it held.
    void set(std::optional<T> value) {
        std::lock_guard lock(mutex_);
        fact_ = Value::withFetchedValue(std::move(value));
    }

    void reset() {
        std::lock_guard lock(mutex_);
        fact_.reset();
    }

    // True only while the fact has not been worked out (or was reset).
    bool shouldFetch() const {
        std::lock_guard lock(mutex_);
        return fact_.shouldFetch();
    }

    // The fetched value; none when not fetched or failed. Never starts any work.
    std::optional<T> peek() const {
        std::lock_guard lock(mutex_);
        return fact_.value();
    }

private:
    mutable dispatch::CompactMutex mutex_;
    Value fact_;
};

}  // namespace quorin
