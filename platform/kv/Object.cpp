/*
 * Reads and writes properties by key or dotted path and announces their changes to observers.
 * Access goes through the property table, with overridable hooks for keys it lacks. A change runs
 * as a pair: the will-notice pushes the old value in the registry, and the did-notice pops it and
 * delivers it with the new one, so the calls must be balanced. The registry is made by the first
 * observation; until then the notices return at once. Plain keys are registered directly, and
 * dotted paths go through KeyPathObservation.
 */
#include "platform/kv/Object.h"

#include <atomic>

#include "platform/kv/KeyPathObservation.h"
#include "platform/kv/ObservationRegistry.h"

namespace quorin::kv {

namespace {

// The counter is raised before it is returned, so the first identity is 1 and 0 is not handed out
// at the start.
ObjectId nextIdentity() {
    static std::atomic<ObjectId> counter{0};
    return ++counter;
}

Error objectError(ObjectErrorCode code, std::string_view key, const std::string& what) {
    Error error(kObjectErrorDomain, code, what + " for key \"" + std::string(key) + "\"");
    error.setInfo("key", std::string(key));
    return error;
}

}  // namespace

Object::Object() : identity_(nextIdentity()) {}

Object::Object(const Object& /*other*/) : Object() {}

// Nothing is taken from the other object: the target keeps its own identity and its observers.
Object& Object::operator=(const Object& /*other*/) { return *this; }

Object::~Object() {
    if (auto* made = registryIfMade()) made->shutDown();
}

// The acquire load pairs with the release store in registry(), so a thread that sees the flag set
// also sees the finished registry_ pointer. Reading registry_ without the flag could race with its
// creation.
detail::ObservationRegistry* Object::registryIfMade() const {
    return registryMade_.load(std::memory_order_acquire) ? registry_.get() : nullptr;
}

// Observing may start on two threads at once; call_once makes both get the same registry. The flag
// is set last, because registryIfMade reads the pointer as soon as the flag is true.
const std::shared_ptr<detail::ObservationRegistry>& Object::registry() {
    std::call_once(registryOnce_, [this] {
        registry_ = std::make_shared<detail::ObservationRegistry>();
        registryMade_.store(true, std::memory_order_release);
    });
    return registry_;
}

const PropertyTable& Object::propertyTable() const {
    static const PropertyTable empty;
    return empty;
}

std::string Object::description() const { return "<Object #" + std::to_string(identity_) + ">"; }

AnyValue Object::valueForKey(std::string_view key) const {
    if (const auto* property = propertyTable().find(key)) return property->get(*this);
    return valueForUndefinedKey(key);
}

Result<void> Object::setValueForKey(std::string_view key, const AnyValue& value) {
    const auto* property = propertyTable().find(key);
    if (!property) return setValueForUndefinedKey(key, value);
    if (!property->set) return objectError(kReadOnly, key, "Property is read-only");
    return property->set(*this, value);
}

// All keys but the last must yield objects: for "a.b.c", a and b are followed and c is read from
// b's object. A link without an object, or a path with no keys, gives none. keepAlive holds the
// current object, since a getter's result may be its only owner.
AnyValue Object::valueForKeyPath(std::string_view keyPath) const {
    auto keys = splitKeyPath(keyPath);
    const Object* current = this;
    std::shared_ptr<Object> keepAlive;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        keepAlive = current->valueForKey(keys[i]).object();
        if (!keepAlive) return {};
        current = keepAlive.get();
    }
    return keys.empty() ? AnyValue() : current->valueForKey(keys.back());
}

Result<void> Object::setValueForKeyPath(std::string_view keyPath, const AnyValue& value) {
    auto keys = splitKeyPath(keyPath);
    if (keys.empty()) return objectError(kUndefinedKey, keyPath, "Empty key path");
    Object* current = this;
    std::shared_ptr<Object> keepAlive;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        keepAlive = current->valueForKey(keys[i]).object();
        // Unlike the read, a write reports the broken link: with b empty in "a.b.c", the message
        // names b while the error's key is the whole path.
        if (!keepAlive) return objectError(kBrokenKeyPath, keyPath, "No object at \"" + keys[i] + "\"");
        current = keepAlive.get();
    }
    return current->setValueForKey(keys.back(), value);
}

AnyValue Object::valueForUndefinedKey(std::string_view /*key*/) const { return {}; }

Result<void> Object::setValueForUndefinedKey(std::string_view key, const AnyValue& /*value*/) {
    return objectError(kUndefinedKey, key, "Undefined key");
}

Result<void> Object::setNilValueForKey(std::string_view key) {
    return objectError(kNilNotAllowed, key, "Nil given to a property that cannot be empty");
}

// The key, then the keys that depend on it; the did-notices come in the reverse order. An object
// no one observes has nothing to announce: most change without a registry, and skip even the walk.
void Object::willChangeValueForKey(std::string_view key) {
    if (!registryIfMade()) return;
    announceWillChange(key);
    for (const auto& affected : propertyTable().keysAffectedBy(key)) announceWillChange(affected);
}

void Object::didChangeValueForKey(std::string_view key) {
    if (!registryIfMade()) return;
    const auto& affected = propertyTable().keysAffectedBy(key);
    for (auto it = affected.rbegin(); it != affected.rend(); ++it) announceDidChange(*it);
    announceDidChange(key);
}

void Object::announceWillChange(std::string_view key) {
    auto* registry = registryIfMade();
    if (!registry) return;
    auto observers = registry->observersOf(key);
    // Reading a value may cost as much as the key holds (a group's members, sorted): only an
    // observed key has its old value read. Every will-change still pushes one value, so each
    // did-change pops its own.
    AnyValue oldValue = observers.empty() ? AnyValue() : valueForKey(key);
    registry->pushOldValue(key, oldValue);
    if (observers.empty()) return;
    Change change;
    change.object = this;
    change.keyPath = key;
    change.oldValue = std::move(oldValue);
    change.isPrior = true;
    for (const auto& observer : observers) {
        // The will-notice goes only to observers that asked for it, whereas announceDidChange
        // delivers to all of the key's observers.
        if (observer->options & kObservePrior) observer->deliver(change);
    }
}

void Object::announceDidChange(std::string_view key) {
    // Without a registry at will-change nothing was pushed: a registry made in between has no old
    // value for the key and reports none, as for any observer added between the two notices.
    auto* registry = registryIfMade();
    if (!registry) return;
    // The pop comes before the check for observers, so the value pushed at will-change is removed
    // even if the last observer has gone since. Otherwise a later did-change could pick up a stale
    // value.
    AnyValue oldValue = registry->popOldValue(key);
    auto observers = registry->observersOf(key);
    if (observers.empty()) return;
    Change change;
    change.object = this;
    change.keyPath = key;
    change.oldValue = std::move(oldValue);
    change.newValue = valueForKey(key);
    for (const auto& observer : observers) observer->deliver(change);
}

// Registers on this object alone and sends no initial notice, even if the options ask for one.
// KeyPathObservation uses it for its links and builds the initial notice for the whole path
// itself.
Subscription Object::observeKey(std::string_view key, ObserveOptions options, ChangeHandler handler) {
    Subscription subscription(registry()->add(key, options, std::move(handler)));
    startForwardingKeyPaths(key);
    return subscription;
}

// Lets a key follow values reached through other objects. If "title" depends on "doc.name",
// observing "title" also observes "doc.name", and each notice of that path is announced again as
// one of "title". The claim keeps a call that does not obtain it from starting another set of
// forwarders.
void Object::startForwardingKeyPaths(std::string_view key) {
    const auto paths = propertyTable().keyPathsAffecting(key);
    if (paths.empty() || !registry()->claimForwarding(key)) return;
    std::vector<Subscription> forwarders;
    forwarders.reserve(paths.size());
    // The handler runs after this call has returned, when the characters behind the key view may
    // be gone, so it captures its own copy.
    const std::string announced(key);
    for (const auto& path : paths) {
        // The forwarders end with the last observer of the key or with this object's registry,
        // whichever comes first, so `this` outlives every call.
        forwarders.push_back(observe(path, kObservePrior, [this, announced](const Change& change) {
            if (change.isPrior) {
                announceWillChange(announced);
            } else {
                announceDidChange(announced);
            }
        }));
    }
    registry()->setForwarders(key, std::move(forwarders));
}

Subscription Object::observe(std::string_view keyPath, ObserveOptions options, ChangeHandler handler) {
    if (keyPath.find('.') == std::string_view::npos) {
        auto entry = registry()->add(keyPath, options, std::move(handler));
        Subscription subscription(entry);
        startForwardingKeyPaths(keyPath);
        // The initial notice goes straight to the new entry, so observers already registered for
        // the key do not hear it. It is sent after registration and forwarding are in place.
        if (options & kObserveInitial) {
            Change initial;
            initial.object = this;
            initial.keyPath = std::string(keyPath);
            initial.newValue = valueForKey(keyPath);
            initial.isInitial = true;
            entry->deliver(initial);
        }
        return subscription;
    }
    // Any dot selects this route, even in "a.", which has the single key a.
    auto observation = std::make_shared<KeyPathObservation>(*this, std::string(keyPath), options, std::move(handler));
    observation->start();
    if (options & kObserveInitial) observation->deliverInitial();
    return Subscription(observation);
}

std::size_t Object::observationCount(std::string_view key) const {
    const auto* made = registryIfMade();
    return made ? made->count(key) : 0;
}

// Empty parts are dropped: "a..b" gives a and b, while "" and "." give no keys, so callers must
// handle an empty result. The loop also runs with start equal to the size, as after a trailing
// dot, and adds nothing then.
std::vector<std::string> splitKeyPath(std::string_view keyPath) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        auto dot = keyPath.find('.', start);
        if (dot == std::string_view::npos) dot = keyPath.size();
        if (dot > start) keys.emplace_back(keyPath.substr(start, dot - start));
        start = dot + 1;
    }
    return keys;
}

}  // namespace quorin::kv
