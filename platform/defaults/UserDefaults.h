#pragma once
// The defaults store: typed values under text keys, kept in one JSON file.
//
// Guarantees:
// - Types survive: what was stored as an integer, a floating value, text, data, a date, an array or
//   a dictionary reads back as exactly that (see PropertyValue).
// - Every change is written before set()/remove() return, atomically: a temporary file beside the
//   store, mode 0600, flushed, then renamed over it. A crash leaves the old file or the new one.
// - Text is never altered: text that is not UTF-8 is kept as its bytes (see PropertyValue); a key,
//   or a dictionary key inside a value, that is not UTF-8 is refused (invalidText) and nothing
//   changes.
// - Thread-safe: any thread may read and write; writes are applied and written in one order.
// - Change notices: observers of a key (or of every key) are called after a change that altered
//   the stored value, on the thread that made it, outside the store's locks. Once a Subscription is
//   cancelled or destroyed its observer is never called again.
// - A damaged file (not JSON, or not a store) never stops a launch: it is renamed to
//   "<file>.damaged-<UTC time>" and the store starts empty. A file that cannot be read at all is
//   an error and is left where it is.
// Not guaranteed: changes made to the file by another process while it is open are not seen.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/PropertyValue.h"
#include "platform/error/Result.h"

namespace quorin::defaults {

namespace detail {
struct ObserverEntry;
}

// Keeps one observer registered; cancelling (or destroying) it removes the observer for good.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::ObserverEntry> entry) : entry_(std::move(entry)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel();

private:
    std::shared_ptr<detail::ObserverEntry> entry_;
};

class UserDefaults {
public:
    static constexpr const char* kErrorDomain = "Defaults.UserDefaults";
    enum ErrorCode { readFailed = 1, writeFailed = 2, invalidText = 3 };

    using Observer = std::function<void(const std::string& key)>;

    // A store that lives in memory only (tests, tools, or before a file was chosen).
    static std::shared_ptr<UserDefaults> inMemory();
    // The store kept in `file`, created on the first write when missing.
    static Result<std::shared_ptr<UserDefaults>> open(std::filesystem::path file);

    // The process's standard store: the one given to setStandard(), else an in-memory store.
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> store);

    std::optional<PropertyValue> object(std::string_view key) const;
    template <PropertyListStorable T>
    std::optional<T> value(std::string_view key) const {
        auto stored = object(key);
        return stored ? stored->as<T>() : std::nullopt;
    }

    // On a write error the change stays in memory and the error is returned.
    Result<void> set(std::string_view key, PropertyValue value);
    template <PropertyListStorable T>
    Result<void> setValue(std::string_view key, const T& value) {
        return set(key, PropertyValue::from(value));
    }
    Result<void> remove(std::string_view key);

    std::vector<std::string> keys() const;
    const std::optional<std::filesystem::path>& file() const { return file_; }
    // Where a damaged file found by open() was moved to.
    const std::optional<std::filesystem::path>& damagedFileSetAside() const { return damagedFile_; }

    // An empty key observes every key.
    [[nodiscard]] Subscription observe(std::string key, Observer observer);

    explicit UserDefaults(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

private:
    Result<void> change(std::string_view key, std::optional<PropertyValue> value);
    Result<void> write(const std::string& contents) const;
    void notify(const std::string& key);

    const std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> damagedFile_;

    std::mutex writeMutex_;          // orders apply + write of each change
    mutable std::mutex valuesMutex_;
    std::map<std::string, PropertyValue, std::less<>> values_;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<detail::ObserverEntry>> observers_;
};

}  // namespace quorin::defaults
