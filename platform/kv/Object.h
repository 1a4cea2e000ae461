#pragma once
// kv: key-value access and observation.
//
// What this layer guarantees:
// - An Object subclass lists its properties once per class in a PropertyTable; properties are read
//   and written by key (typed through AnyValue) and by dotted key path.
// - Every write of a property sends a will-change notice and a did-change notice carrying the old
//   and the new value, whether the value changed or not (observers filter with Change::isChanged).
//   Pairs for the same key may nest. A change of a key is also a change of every key declared
//   dependent on it.
// - changeValuesForKeys sends the will-notices in list order and the did-notices in reverse order.
// - observe() returns a Subscription; key-path observations re-wire themselves when a link in the
//   path is replaced, so they always follow the current object at each step.
// - Handlers run synchronously on the thread that made the change, in registration order. A handler
//   whose subscription was cancelled (or whose observed object died) is never called again, also not
//   from a notice that was under way when it was cancelled.
// - Registrations are never keyed by an object's address: every object has an identity that is never
//   reused within the process, and its registrations die with it.
// What it does not do: it does not make an Object safe to mutate from two threads at once. An
// object lives on one executor; observing and cancelling may happen from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"
#include "platform/kv/Change.h"
#include "platform/kv/PropertyTable.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv {

using ObjectId = std::uint64_t;

namespace detail {
class ObservationRegistry;
}

// Error domain of key-value access.
inline constexpr const char* kObjectErrorDomain = "Kv.Object";
enum ObjectErrorCode : std::int64_t {
    kUndefinedKey = 1,   // the object has no property of that name
    kTypeMismatch = 2,   // the value cannot be stored in the property
    kNilNotAllowed = 3,  // none given to a property that cannot be empty
    kReadOnly = 4,       // the property has no setter
    kBrokenKeyPath = 5,  // a link of the key path is none or not an object
};

class Object {
public:
    Object();
    // A copy is a new object: it has its own identity and no observers.
    Object(const Object& other);
    Object& operator=(const Object& other);
    virtual ~Object();

    ObjectId identity() const { return identity_; }

    // The class's property table; the base has no properties.
    virtual const PropertyTable& propertyTable() const;
    // A short text for logs and dumps.
    virtual std::string description() const;

    // --- access by key and key path
    AnyValue valueForKey(std::string_view key) const;
    Result<void> setValueForKey(std::string_view key, const AnyValue& value);
    AnyValue valueForKeyPath(std::string_view keyPath) const;
    Result<void> setValueForKeyPath(std::string_view keyPath, const AnyValue& value);

    template <typename T>
    std::optional<T> value(std::string_view key) const {
        return valueForKey(key).template as<T>();
    }

    // Hooks for keys the table does not list and for none given to a property that cannot be
    // empty. By default an unknown key reads as none and writing it or writing none is an error.
    virtual AnyValue valueForUndefinedKey(std::string_view key) const;
    virtual Result<void> setValueForUndefinedKey(std::string_view key, const AnyValue& value);
    virtual Result<void> setNilValueForKey(std::string_view key);

    // --- change notices
    // The old value a did-change hands on is read at will-change, for keys observed by then only:
    // an observer added between the two notices gets no old value.
    void willChangeValueForKey(std::string_view key);
    void didChangeValueForKey(std::string_view key);
    // Wraps `body` in will-notices for `keys` (in order) and did-notices (in reverse order).
    template <typename F>
    void changeValuesForKeys(const std::vector<std::string>& keys, F&& body) {
        for (const auto& key : keys) willChangeValueForKey(key);
        std::forward<F>(body)();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) didChangeValueForKey(*it);
    }

    // --- observation
    // Observes a key or a dotted key path. The handler gets the object observed (the first object
    // of the path), the whole key path and its old and new values.
    Subscription observe(std::string_view keyPath, ObserveOptions options, ChangeHandler handler);
    // Number of live observations registered on this object for one key (a key path observation
    // counts on each object it passes through).
    std::size_t observationCount(std::string_view key) const;

protected:
    // Sets a data member with its notices; the usual body of a public setter.
    template <typename T, typename U>
    void assign(std::string_view key, T& field, U&& value) {
        willChangeValueForKey(key);
        field = std::forward<U>(value);
        didChangeValueForKey(key);
    }

private:
    friend class KeyPathObservation;
    Subscription observeKey(std::string_view key, ObserveOptions options, ChangeHandler handler);
    // Starts the observations of the key paths `key` depends on, once it is observed.
    void startForwardingKeyPaths(std::string_view key);
    // The notices of one key alone (its dependents are not told).
    void announceWillChange(std::string_view key);
    void announceDidChange(std::string_view key);

    // Made by the first observation: most objects (fetched rows, view models, by the hundred
    // thousand) are never observed, and an empty registry cost each of them an allocation and a
    // lock per change notice. An object without one has no observers and no pending old values.
    detail::ObservationRegistry* registryIfMade() const;
    const std::shared_ptr<detail::ObservationRegistry>& registry();

    ObjectId identity_;
    std::once_flag registryOnce_;
    std::atomic<bool> registryMade_{false};
    // Written once, inside registryOnce_, before registryMade_ turns true; never again until the
    // object dies.
    std::shared_ptr<detail::ObservationRegistry> registry_;
};

// Splits "a.b.c" into its keys.
std::vector<std::string> splitKeyPath(std::string_view keyPath);

}  // namespace quorin::kv
