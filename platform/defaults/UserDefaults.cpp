/*
 * Keeps settings in memory and, when given a file, saves them from a background thread while other
 * processes may use the same file. A change updates values_, is recorded in pending_ and wakes the
 * writer, which rereads the file under a folder lock, applies the pending changes, replaces the
 * file and merges back what others wrote. takeChangesFromFile() merges without writing. mutex_
 * guards the state and fileMutex_ keeps reads and writes of the file in order; where both are
 * needed, fileMutex_ is taken first. Observers run with neither held, so they may read and change
 * settings.
 */
#include "platform/defaults/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/error/EscapedText.h"
#include "platform/error/UTF8.h"
#include "platform/fs/FileContents.h"

namespace quorin::defaults {

namespace detail {

// One observation, shared between its Subscription and, weakly, the store. callMutex is held while
// the observer runs, so a cancel() on another thread waits for the call to end.
struct ObserverEntry {
    std::recursive_mutex callMutex;  // recursive: an observer may cancel itself
    bool active = true;
    std::string key;
    UserDefaults::Observer observer;
};

}  // namespace detail

namespace {

constexpr const char* kFormatKey = "format";
constexpr const char* kValuesKey = "values";
constexpr int kFormat = 1;

Error storeError(UserDefaults::ErrorCode code, Error underlying, const std::string& what, const std::filesystem::path& file) {
    Error error(UserDefaults::kErrorDomain, code, what + ": " + escapePath(file));
    error.setInfo(Error::kFilePathKey, file);
    error.setUnderlying(std::move(underlying));
    return error;
}

Error storeError(UserDefaults::ErrorCode code, int errnoValue, const std::string& what, const std::filesystem::path& file) {
    return storeError(code, posixError(errnoValue, what), what, file);
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// The stamp counts whole seconds, so a second damaged file within one second gets the ending -2
// and the next -3, and none replaces an earlier one.
std::filesystem::path damagedName(const std::filesystem::path& file) {
    const auto base = file.string() + ".damaged-" + utcStamp();
    std::filesystem::path candidate = base;
    std::error_code ignored;
    for (int n = 2; std::filesystem::exists(candidate, ignored); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardStore;

using Values = std::map<std::string, PropertyValue, std::less<>>;

// The file's text; none when there is no file.
Result<std::optional<std::string>> readText(const std::filesystem::path& file) {
    std::error_code kind;
    // Checked first because opening a folder for reading can succeed on POSIX systems and fail
    // only at the read.
    if (std::filesystem::is_directory(file, kind)) return storeError(UserDefaults::readFailed, EISDIR, "The defaults file is a folder", file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return std::optional<std::string>();
        return storeError(UserDefaults::readFailed, errno, "Cannot read the defaults file", file);
    }
    std::stringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return storeError(UserDefaults::readFailed, errno, "Cannot read the defaults file", file);
    // An empty file gives an empty text, not none, so readStoreFile() treats it as damaged rather
    // than missing.
    return std::optional<std::string>(contents.str());
}

// The values of a store's text; none when it is no store's.
std::optional<Values> parseStore(const std::string& text) {
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The order matters: each test makes the next one's lookup valid. A format other than kFormat
    // fails as well, so such a file is handled like damaged text.
    const bool valid = !parsed.is_discarded() && parsed.is_object() && parsed.contains(kFormatKey) && parsed[kFormatKey] == kFormat &&
                       parsed.contains(kValuesKey) && parsed[kValuesKey].is_object();
    if (!valid) return std::nullopt;
    Values values;
    for (auto it = parsed[kValuesKey].begin(); it != parsed[kValuesKey].end(); ++it) {
        values.emplace(it.key(), PropertyValue::fromTagged(it.value()));
    }
    return values;
}

std::string storeText(const Values& values) {
    nlohmann::ordered_json document{{kFormatKey, kFormat}, {kValuesKey, nlohmann::ordered_json::object()}};
    for (const auto& [key, value] : values) document[kValuesKey][key] = value.tagged();
    // Strict: a change is refused unless it holds only UTF-8, and what the file held parsed as JSON,
    // which is UTF-8: there is nothing to replace.
    return document.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::strict);
}

struct StoreFileContents {
    Values values;
    std::optional<std::filesystem::path> damagedFileSetAside;
};

// What the file holds: nothing when it is missing; a damaged file is set aside and holds nothing.
Result<StoreFileContents> readStoreFile(const std::filesystem::path& file) {
    auto text = readText(file);
    if (!text) return text.error();
    if (!*text) return StoreFileContents{};
    if (auto values = parseStore(**text)) return StoreFileContents{std::move(*values), std::nullopt};
    auto aside = damagedName(file);
    std::error_code error;
    // A failed rename ends the read with an error, so that writeBatch() does not replace a damaged
    // file that has not been kept.
    std::filesystem::rename(file, aside, error);
    if (error) return storeError(UserDefaults::readFailed, error.value(), "Cannot set the damaged defaults file aside", file);
    return StoreFileContents{{}, aside};
}

using Members = std::map<std::string, PropertyValue>;

std::optional<Members> dictionaryMembers(const PropertyValue& value) { return value.as<Members>(); }

// `target` with each of `names` as `source` has it, or without it when `source` has none.
PropertyValue withMembers(Members target, const Members& source, const std::vector<std::string>& names) {
    // With target {a:1, b:2}, source {a:5} and the names a and b, the result is {a:5}: a is taken
    // over and b goes.
    for (const auto& name : names) {
        if (auto it = source.find(name); it != source.end()) {
            target.insert_or_assign(name, it->second);
        } else {
            target.erase(name);
        }
    }
    return PropertyValue::from(target);
}

// An exclusive or shared advisory lock on the file's folder while it lives: the file itself is
// replaced by every write, so a lock on it would be on a file already gone. A folder that cannot
// be locked (a file system without advisory locks) is used without.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& file, int operation) {
        const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        // A signal can interrupt the wait, which is then taken up again; any other error leaves
        // the loop without a lock.
        while (::flock(fd_, operation) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void Subscription::cancel() {
    if (!entry_) return;
    {
        // Waits for a call running on another thread, so once cancel() returns no new call starts.
        // The block closes before reset(), since freeing the entry would destroy a mutex still
        // locked.
        std::lock_guard lock(entry_->callMutex);
        entry_->active = false;
        entry_->observer = nullptr;
    }
    entry_.reset();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::make_shared<UserDefaults>(std::nullopt, FileOptions{});
}

Result<std::shared_ptr<UserDefaults>> UserDefaults::open(std::filesystem::path file, FileOptions options) {
    auto contents = readStoreFile(file);
    if (!contents) return contents.error();
    auto store = std::make_shared<UserDefaults>(std::move(file), std::move(options));
    store->damagedFile_ = std::move(contents->damagedFileSetAside);
    std::lock_guard lock(store->mutex_);
    store->values_ = std::move(contents->values);
    return store;
}

UserDefaults::UserDefaults(std::optional<std::filesystem::path> file, FileOptions options)
    : file_(std::move(file)), options_(std::move(options)) {
    // Started in the body, when every member that runWriter() uses has been built. An in-memory
    // store has no thread.
    if (file_) writer_ = std::thread([this] { runWriter(); });
}

UserDefaults::~UserDefaults() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // What is still pending gets its write before the writer ends.
        writeRequested_ = writeRequested_ || !pending_.empty();
    }
    writerWake_.notify_one();
    // A request made during a write gets one more round; this last write is not repeated if it
    // fails.
    writer_.join();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardStore) standardStore = inMemory();
    return standardStore;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
    std::lock_guard lock(standardMutex);
    standardStore = std::move(store);
}

std::optional<PropertyValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

Result<void> UserDefaults::set(std::string_view key, PropertyValue value) {
    return change(key, std::move(value));
}

Result<void> UserDefaults::remove(std::string_view key) {
    return change(key, std::nullopt);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& entry : values_) result.push_back(entry.first);
    return result;
}

Result<void> UserDefaults::setMembers(std::string_view key, const PropertyValue& dictionary, const std::vector<std::string>& members) {
    // change() unwraps the members of the value without testing again and relies on this check.
    if (!dictionaryMembers(dictionary)) return Error(kErrorDomain, invalidText, "Only a dictionary has members to change");
    return change(key, dictionary, members);
}

Result<void> UserDefaults::change(std::string_view key, std::optional<PropertyValue> value,
                                  const std::optional<std::vector<std::string>>& members) {
    // JSON text must be UTF-8: anything else would be written altered and read back as another value.
    if (!utf8::isValid(key) || (value && !value->isStorable())) {
        return Error(kErrorDomain, invalidText, "Text that is not UTF-8 cannot be a settings key or dictionary key");
    }
    bool changed = false;
    bool startsWrite = false;
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // With no stored value, or one that is no dictionary, the given dictionary goes in whole,
        // members not named included.
        if (members && value && it != values_.end()) {
            // What another process changed in the other members stays.
            if (auto current = dictionaryMembers(it->second)) value = withMembers(std::move(*current), *dictionaryMembers(*value), *members);
        }
        if (value) {
            // Setting an equal value is no change: nothing is written and no observer is told.
            changed = it == values_.end() || !(it->second == *value);
            if (changed) values_.insert_or_assign(std::string(key), *value);
        } else if (it != values_.end()) {
            values_.erase(it);
            changed = true;
        }
        if (changed && file_) {
            // Members join the members already pending; a whole value pending stays whole.
            std::optional<std::vector<std::string>> pendingMembers;
            // A pending change of a followed by one of b gives a and b; after a pending whole
            // value or removal pendingMembers stays empty, so the entire dictionary is written.
            if (members) {
                auto pendingIt = pending_.find(key);
                if (pendingIt == pending_.end()) {
                    pendingMembers = *members;
                } else if (pendingIt->second.members) {
                    pendingMembers = pendingIt->second.members;
                    for (const auto& name : *members) {
                        if (std::find(pendingMembers->begin(), pendingMembers->end(), name) == pendingMembers->end()) pendingMembers->push_back(name);
                    }
                }
            }
            // The number marks this very change, so that runWriter() can tell it from a later one
            // for the same key.
            pending_.insert_or_assign(std::string(key), PendingChange{std::move(value), ++changesMade_, std::move(pendingMembers)});
            // Only the first change since the writer last took a batch asks for a write; later
            // ones ride along with it.
            startsWrite = !writeScheduled_;
            writeScheduled_ = true;
        }
    }
    // Both run after mutex_ is released: wakeWriter() locks it, and an observer may call back into
    // the store.
    if (startsWrite) requestWrite();
    if (changed) notify(std::string(key));
    return {};
}

void UserDefaults::requestWrite() {
    if (!options_.writeScheduler) return wakeWriter();
    // Holding the store weakly lets it be destroyed before the scheduled moment; the destructor
    // then has the pending changes written.
    options_.writeScheduler([weak = weak_from_this()] {
        if (auto store = weak.lock()) store->wakeWriter();
    });
}

void UserDefaults::wakeWriter() {
    {
        std::lock_guard lock(mutex_);
        writeRequested_ = true;
    }
    writerWake_.notify_one();
}

Result<void> UserDefaults::flush() {
    std::unique_lock lock(mutex_);
    if (!file_) return {};
    const auto target = changesMade_;
    // changesWritten_ also moves on after a failed write, which is why pending_ is looked at too.
    if (changesWritten_ >= target && pending_.empty()) return {};
    // Also after a failed write, whose changes stay pending: this is their next try.
    const auto ownWrite = writesStarted_ + 1;
    writeRequested_ = true;
    writerWake_.notify_one();
    // A write under way may have copied pending_ too early to hold the latest change, so it does
    // not count: with writesStarted_ at 3 the wait is for write 4 to finish.
    written_.wait(lock, [&] { return changesWritten_ >= target && writesFinished_ >= ownWrite; });
    if (lastWriteFailure_) return *lastWriteFailure_;
    return {};
}

void UserDefaults::runWriter() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerWake_.wait(lock, [&] { return writeRequested_ || stopping_; });
        if (!writeRequested_) return;
        writeRequested_ = false;
        // From here on a change schedules a write of its own, since it comes after the batch
        // copied below.
        writeScheduled_ = false;
        ++writesStarted_;
        // Copied, not moved: the changes stay pending until they are on disk, which keeps a merge
        // from overwriting them and lets a failed write be tried again.
        const PendingChanges batch = pending_;
        const auto target = changesMade_;
        lock.unlock();

        std::vector<std::string> external;
        std::optional<Error> failure;
        {
            // Held until what the write found is merged: a read of the file merged in between
            // would be older than this write and undo its changes in this store.
            std::lock_guard order(fileMutex_);
            auto written = batch.empty() ? Result<Values>(Values()) : writeBatch(batch);
            lock.lock();
            if (written) {
                // If change 7 was written while change 8 set the same key, the numbers differ and
                // the entry stays for the next write.
                for (const auto& [key, change] : batch) {
                    auto it = pending_.find(key);
                    if (it != pending_.end() && it->second.number == change.number) pending_.erase(it);
                }
                if (!batch.empty()) external = mergeFileValues(*written);
                lastWriteFailure_.reset();
            } else {
                failure = written.error();
                lastWriteFailure_ = written.error();
            }
            lock.unlock();
        }
        if (failure && options_.writeFailed) options_.writeFailed(*failure);
        for (const auto& key : external) notify(key);
        // Told only now, so that a flush() returns once the observers heard what the write took in.
        lock.lock();
        // Counted after a failure too, so that flush() wakes and returns lastWriteFailure_ instead
        // of waiting on.
        changesWritten_ = std::max(changesWritten_, target);
        ++writesFinished_;
        written_.notify_all();
        if (stopping_ && !writeRequested_) return;
    }
}

// Called with fileMutex_ held and mutex_ free. The exclusive lock, where the folder can be locked,
// spans reading and replacing, so another store using the file cannot write in between and have
// its changes lost.
Result<UserDefaults::Values> UserDefaults::writeBatch(const PendingChanges& batch) {
    FolderLock lock(*file_, LOCK_EX);
    auto contents = readStoreFile(*file_);
    if (!contents) return storeError(writeFailed, contents.error(), "Cannot save the defaults file", *file_);
    Values& values = contents->values;
    for (const auto& [key, change] : batch) {
        // If the file holds {a:1, b:2} and this store set only a to 5, {a:5, b:2} is written even
        // when its own b is older. With no dictionary in the file the whole value goes in below.
        if (change.members && change.value) {
            auto inFile = values.find(key);
            auto fileMembers = inFile != values.end() ? dictionaryMembers(inFile->second) : std::nullopt;
            if (fileMembers) {
                values.insert_or_assign(key, withMembers(std::move(*fileMembers), *dictionaryMembers(*change.value), *change.members));
                continue;
            }
        }
        if (change.value) {
            values.insert_or_assign(key, *change.value);
        } else {
            values.erase(key);
        }
    }
    if (auto replaced = fs::replaceFileContents(*file_, storeText(values)); !replaced.ok()) {
        return storeError(writeFailed, replaced.error(), "Cannot save the defaults file", *file_);
    }
    // values refers into contents, so returning it without std::move would copy the map.
    return std::move(values);
}

// Called with mutex_ held; the caller notifies for the returned keys once it is released. With
// values_ {a:1, b:2, c:3}, the file {a:1, b:5} and c pending, b becomes 5 and is returned alone.
std::vector<std::string> UserDefaults::mergeFileValues(const Values& fileValues) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : fileValues) {
        if (pending_.count(key)) continue;
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value) continue;
        values_.insert_or_assign(key, value);
        changed.push_back(key);
    }
    // A key that the file lacks and that is not pending counts as removed by another process.
    for (auto it = values_.begin(); it != values_.end();) {
        if (!fileValues.count(it->first) && !pending_.count(it->first)) {
            changed.push_back(it->first);
            it = values_.erase(it);
        } else {
            ++it;
        }
    }
    return changed;
}

Result<void> UserDefaults::takeChangesFromFile() {
    if (!file_) return {};
    std::vector<std::string> changed;
    {
        // Held until what was read is merged: a write of this process in between would otherwise
        // be undone in this store by the older file (until the next read).
        std::lock_guard order(fileMutex_);
        Result<std::optional<std::string>> text = std::optional<std::string>();
        {
            // A shared lock lets other readers in while keeping a writer's replacement out; it
            // ends with this block, before the text is parsed.
            FolderLock lock(*file_, LOCK_SH);
            text = readText(*file_);
        }
        if (options_.fileRead) options_.fileRead();
        if (!text) return text.error();
        // A missing file leaves the store as it is instead of clearing it.
        if (!*text) return {};
        auto values = parseStore(**text);
        // A damaged file is left for the next write, which sets it aside.
        if (!values) return storeError(readFailed, EINVAL, "The defaults file is damaged", *file_);
        std::lock_guard lock(mutex_);
        changed = mergeFileValues(*values);
    }
    for (const auto& key : changed) notify(key);
    return {};
}

// An empty key observes all keys. The store keeps only a weak reference, so it is the returned
// Subscription that keeps the observation alive.
Subscription UserDefaults::observe(std::string key, Observer observer) {
    auto entry = std::make_shared<detail::ObserverEntry>();
    entry->key = std::move(key);
    entry->observer = std::move(observer);
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(entry);
    return Subscription(entry);
}

void UserDefaults::notify(const std::string& key) {
    // Collected under the lock and called after it, so an observer may itself call observe().
    std::vector<std::shared_ptr<detail::ObserverEntry>> targets;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& weak : observers_) {
            if (auto entry = weak.lock(); entry && (entry->key.empty() || entry->key == key)) targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        std::lock_guard call(entry->callMutex);
        if (!entry->active || !entry->observer) continue;
        auto observer = entry->observer;  // the observer may cancel itself while it runs
        observer(key);
    }
}

}  // namespace quorin::defaults
