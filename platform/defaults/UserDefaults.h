#pragma once
// The defaults store: typed values under text keys, kept in one JSON file that several processes
// (a second launch while one runs, the launcher) may share.
//
// Guarantees:
// - Types survive: what was stored as an integer, a floating value, text, data, a date, an array or
//   a dictionary reads back as exactly that (see PropertyValue).
// - A change is in memory (and seen by every reader of this store) when set()/remove() return; it
//   is written to the file afterwards, off the caller's thread: the changes made until the writer
//   gets to them go in one write (with a write scheduler, the changes of one turn of the caller's
//   loop). set()/remove() fail only for what can never be written (invalidText).
// - A write never loses another process's changes: under an exclusive advisory lock (flock) on the
//   file's folder it reads the file again, applies only the keys this process changed since its
//   last write (their values, or their removal; for a dictionary changed by setMembers(), only the
//   members this process changed), and replaces the file atomically: a temporary file
//   beside it, mode 0600, flushed, renamed over it, the folder flushed (one flush of each). What the
//   other processes wrote meanwhile is taken into this store, as takeChangesFromFile() does. A
//   crash leaves the old file or the new one.
// - A write that fails keeps its changes pending: the next change (or flush()) tries them again.
//   The failure goes to the write-failure handler given at open and is what flush() answers.
// - Text is never altered: text that is not UTF-8 is kept as its bytes (see PropertyValue); a key,
//   or a dictionary key inside a value, that is not UTF-8 is refused (invalidText) and nothing
//   changes.
// - Thread-safe: any thread may read and write; this process's changes are written in the order
//   they were made.
// - Change notices: observers of a key (or of every key) are called after a change that altered
//   the stored value, outside the store's locks: on the thread that made a change of this process,
//   on the writer's or the caller's thread of takeChangesFromFile() for another process's. Once a
//   Subscription is cancelled or destroyed its observer is never called again.
// - A damaged file (not JSON, or not a store) never stops a launch: it is renamed to
//   "<file>.damaged-<UTC time>" and the store starts empty (a write that meets one does the same
//   before it writes). A file that cannot be read at all is an error and is left where it is.
// - Destroying a file store writes what is still pending first.
// Not guaranteed: a file system without advisory locks (flock fails) is written without one.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    static constexpr const char* kErrorDomain = "Defaults.UserDefaults";
    enum ErrorCode { readFailed = 1, writeFailed = 2, invalidText = 3 };

    using Observer = std::function<void(const std::string& key)>;

    struct FileOptions {
        // Called on the writer's thread after a write failed.
        std::function<void(const Error&)> writeFailed;
        // Runs the given work once the caller's current turn of changes is over (the main loop's
        // next turn, say), so that a turn's changes go in one write; none starts the writer at once.
        std::function<void(std::function<void()>)> writeScheduler;
        // Called by takeChangesFromFile() once it has read the file, before it takes what it read:
        // for a test that lets this store write in between.
        std::function<void()> fileRead;
    };

    // A store that lives in memory only (tests, tools, or before a file was chosen).
    static std::shared_ptr<UserDefaults> inMemory();
    // The store kept in `file`, created on the first write when missing.
    static Result<std::shared_ptr<UserDefaults>> open(std::filesystem::path file, FileOptions options = {});

    // The process's standard store: the one given to setStandard(), else an in-memory store.
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> store);

    std::optional<PropertyValue> object(std::string_view key) const;
    template <PropertyListStorable T>
    std::optional<T> value(std::string_view key) const {
        auto stored = object(key);
        return stored ? stored->as<T>() : std::nullopt;
    }

    Result<void> set(std::string_view key, PropertyValue value);
    template <PropertyListStorable T>
    Result<void> setValue(std::string_view key, const T& value) {
        return set(key, PropertyValue::from(value));
    }
    Result<void> remove(std::string_view key);
    // Changes some members of the dictionary under `key`, where other processes may change others:
    // each member named in `members` takes its value in `dictionary`, or goes when `dictionary` has
    // none, both in this store and in what the file holds under `key` when the write comes; the
    // other members stay as they are there. Where there is no dictionary under `key` (in this store,
    // or in the file when the write comes) `dictionary` goes in whole. invalidText for a
    // `dictionary` that is no dictionary, as for text that is not UTF-8.
    Result<void> setMembers(std::string_view key, const PropertyValue& dictionary, const std::vector<std::string>& members);

    // Waits until every change made before the call has been written, or its write has failed;
    // answers the outcome of the last write. Blocks: for tests, tools and the end of a run, never
    // for a thread that must not wait for background work.
    Result<void> flush();

    // Reads the file again and takes what other processes changed in it: the keys this process has
    // no unwritten change of take the file's values (or go, when the file no longer has them), and
    // their observers are told. A missing file changes nothing. For a watch of the file.
    Result<void> takeChangesFromFile();

    std::vector<std::string> keys() const;
    const std::optional<std::filesystem::path>& file() const { return file_; }
    // Where a damaged file found by open() was moved to.
    const std::optional<std::filesystem::path>& damagedFileSetAside() const { return damagedFile_; }

    // An empty key observes every key.
    [[nodiscard]] Subscription observe(std::string key, Observer observer);

    UserDefaults(std::optional<std::filesystem::path> file, FileOptions options);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    using Values = std::map<std::string, PropertyValue, std::less<>>;
    // A change of this process not yet in the file: the value, or none for a removal, and the
    // number of the change that made it; for a change of members of a dictionary, their names (the
    // value holds them, or lacks the removed ones).
    struct PendingChange {
        std::optional<PropertyValue> value;
        std::uint64_t number = 0;
        std::optional<std::vector<std::string>> members;
    };
    using PendingChanges = std::map<std::string, PendingChange, std::less<>>;

    Result<void> change(std::string_view key, std::optional<PropertyValue> value,
                        const std::optional<std::vector<std::string>>& members = std::nullopt);
    void requestWrite();
    void wakeWriter();
    void runWriter();
    // Reads the file under the lock, applies `batch` and writes it; gives the file's values as
    // written. With fileMutex_ held.
    Result<Values> writeBatch(const PendingChanges& batch);
    // Takes the file's values for every key without a pending change; gives the keys that changed.
    // With fileMutex_ held as well as mutex_, so that what is taken is never older than what this
    // process has read or written since.
    std::vector<std::string> mergeFileValues(const Values& fileValues);
    void notify(const std::string& key);

    const std::optional<std::filesystem::path> file_;
    const FileOptions options_;
    std::optional<std::filesystem::path> damagedFile_;

    mutable std::mutex mutex_;  // everything below up to the observers
    Values values_;
    PendingChanges pending_;
    std::uint64_t changesMade_ = 0;     // numbers the changes of this process
    std::uint64_t changesWritten_ = 0;  // every change up to this number was written (or failed)
    std::optional<Error> lastWriteFailure_;
    bool writeScheduled_ = false;  // a write will take the pending changes
    bool writeRequested_ = false;  // the writer is to run
    // Writes the writer began and ended, in order: a flush waits for one that begins after it asks,
    // so it never answers with the outcome of a write already under way.
    std::uint64_t writesStarted_ = 0;
    std::uint64_t writesFinished_ = 0;
    bool stopping_ = false;
    std::condition_variable writerWake_;
    std::condition_variable written_;

    // Orders this process's reads and writes of the file and the merges of what they found; taken
    // before mutex_, never while holding it.
    std::mutex fileMutex_;
    std::thread writer_;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<detail::ObserverEntry>> observers_;
};

}  // namespace quorin::defaults
