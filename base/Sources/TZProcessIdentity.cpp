/*
 * Keeps the process-wide identity values in one lazily built store and routes each getter and
 * setter through two small templates that pick a field by member pointer and touch it under the
 * store's single lock.
 */
#include "base/Sources/TZProcessIdentity.h"

#include <mutex>

namespace quorin {

namespace {

struct IdentityStore {
    std::mutex lock;
    bool isAppStore = false;
    bool isSite = false;
    bool isLudvix = false;
    bool isPrivateBeta = false;
    std::string appName;
    std::string displayVersion;
    std::string arrangeVersion;
};

// Built on the first call, which C++ makes thread-safe, so static initializers elsewhere can use
// it too. Until a setter runs, flags are false and strings empty.
IdentityStore& store() {
    static IdentityStore identity;
    return identity;
}

// The copy is made before the guard releases the lock. Two reads lock separately, so together they
// are no joint snapshot.
template <typename T>
T read(T IdentityStore::*member) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return s.*member;
}

// T is deduced from both arguments, so the value's type must match the field's exactly.
template <typename T>
void write(T IdentityStore::*member, T value) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.*member = std::move(value);
}

}  // namespace

bool TZIsAppStoreVersion() { return read(&IdentityStore::isAppStore); }
void TZSetIsAppStoreVersion(bool value) { write(&IdentityStore::isAppStore, value); }
bool TZIsSiteVersion() { return read(&IdentityStore::isSite); }
void TZSetIsSiteVersion(bool value) { write(&IdentityStore::isSite, value); }
bool TZIsLudvixVersion() { return read(&IdentityStore::isLudvix); }
void TZSetIsLudvixVersion(bool value) { write(&IdentityStore::isLudvix, value); }
bool TZIsPrivateBetaMode() { return read(&IdentityStore::isPrivateBeta); }
void TZSetIsPrivateBetaMode(bool value) { write(&IdentityStore::isPrivateBeta, value); }
std::string TZAppName() { return read(&IdentityStore::appName); }
void TZSetAppName(std::string name) { write(&IdentityStore::appName, std::move(name)); }
std::string TZAppDisplayVersion() { return read(&IdentityStore::displayVersion); }
void TZSetAppDisplayVersion(std::string version) { write(&IdentityStore::displayVersion, std::move(version)); }
std::string TZAppArrangeVersion() { return read(&IdentityStore::arrangeVersion); }
void TZSetAppArrangeVersion(std::string version) { write(&IdentityStore::arrangeVersion, std::move(version)); }

}  // namespace quorin
