#include "platform/objectstore/PersistentStoreCoordinator.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/error/EscapedText.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SqliteURI.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/StoredRowReading.h"

namespace quorin::objectstore {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::weak_ptr<PersistentStoreCoordinator>>& registry() {
    static std::vector<std::weak_ptr<PersistentStoreCoordinator>> coordinators;
    return coordinators;
}

std::filesystem::path normalised(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

// A connection is only ever used under the coordinator's lock for it (its statement cache relies
// on that already), so SQLite's own lock around every call is not needed: taking and releasing it
// for each column read was a sixth of the instructions of reading a large store.
constexpr int kConnectionThreading = SQLITE_OPEN_NOMUTEX;

// A second connection to a WAL store that can only read: SQLite gives it a snapshot of the last
// commit, so its reads never wait for a transaction on the writer connection.
Result<std::unique_ptr<SqlConnection>> openReader(const std::filesystem::path& url, int busyTimeoutMilliseconds) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READONLY | kConnectionThreading, nullptr);
    if (rc != SQLITE_OK) {
        Error error = sqliteError(rc, "open a reader on " + escapePath(url), db);
        sqlite3_close_v2(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    return std::make_unique<SqlConnection>(db);
}

Error fileError(const std::string& what, const std::error_code& ec) {
    Error error = storeError(StoreErrorCode::fileOperation, what + ": " + ec.message());
    error.setUnderlying(posixError(ec.value(), what));
    return error;
}

std::filesystem::path withSideSuffix(std::filesystem::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

Error fileCallError(int errnoValue, const std::string& what) { return fileError(what, std::error_code(errnoValue, std::generic_category())); }

bool isNameTaken(const Error& error) {
    const Error* cause = error.underlying();
    return cause && cause->code() == EEXIST;
}

Result<void> renameFilesAside(const std::filesystem::path& url, const std::filesystem::path& aside, const std::vector<std::string>& suffixes) {
    std::vector<std::string> moved;
    for (auto suffix = suffixes.rbegin(); suffix != suffixes.rend(); ++suffix) {
        if (::renameat2(AT_FDCWD, withSideSuffix(url, *suffix).c_str(), AT_FDCWD, withSideSuffix(aside, *suffix).c_str(), RENAME_NOREPLACE) == 0) {
            moved.push_back(*suffix);
            continue;
        }
        const int failed = errno;
        auto failure = fileCallError(failed, "rename " + escapePath(withSideSuffix(url, *suffix)));
        for (const auto& done : moved) {
            (void)::renameat2(AT_FDCWD, withSideSuffix(aside, done).c_str(), AT_FDCWD, withSideSuffix(url, done).c_str(), RENAME_NOREPLACE);
        }
        return failure;
    }
    return {};
}

// Gives each of the store's files (`suffixes` of `url`, "" for the main file) the same suffix of
// `aside`, all of them or none: each is first linked under its new name (which fails when that name
// is taken), and only once all are linked are the old names removed, the main file's last. A crash
// before the first removal leaves the store whole at its old name; after it, whole at the new one
// (and its main file, without a log, at the old name until it goes: never a log without its file,
// which SQLite would replay into a new store made there). A file system without hard links has the
// files renamed instead, never over another file, side files first; a failure renames back the
// ones already moved.
Result<void> moveFilesAside(const std::filesystem::path& url, const std::filesystem::path& aside, const std::vector<std::string>& suffixes) {
    std::vector<std::string> linked;
    for (const auto& suffix : suffixes) {
        if (::link(withSideSuffix(url, suffix).c_str(), withSideSuffix(aside, suffix).c_str()) == 0) {
            linked.push_back(suffix);
            continue;
        }
        const int failure = errno;
        for (const auto& done : linked) ::unlink(withSideSuffix(aside, done).c_str());
        if (failure == EPERM || failure == ENOTSUP || failure == EOPNOTSUPP || failure == EMLINK) return renameFilesAside(url, aside, suffixes);
        return fileCallError(failure, "link " + escapePath(withSideSuffix(url, suffix)) + " to " + escapePath(withSideSuffix(aside, suffix)));
    }
    for (auto suffix = suffixes.rbegin(); suffix != suffixes.rend(); ++suffix) {
        if (::unlink(withSideSuffix(url, *suffix).c_str()) != 0 && errno != ENOENT) {
            const int failure = errno;
            return fileCallError(failure, "remove " + escapePath(withSideSuffix(url, *suffix)) + " once set aside");
        }
    }
    return {};
}

}  // namespace

StoreOptions StoreOptions::defaultOptions() {
    StoreOptions options;
    options.migratePersistentStoresAutomatically = true;
    options.inferMappingModelAutomatically = true;
    return options;
}

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::create(std::shared_ptr<const Model> model) {
    return std::shared_ptr<PersistentStoreCoordinator>(new PersistentStoreCoordinator(std::move(model)));
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

Result<void> PersistentStoreCoordinator::addPersistentStore(StoreType type, const std::optional<std::filesystem::path>& url,
                                                            const StoreOptions& options) {
    std::lock_guard lock(mutex_);
    if (connection_) return storeError(StoreErrorCode::cannotOpen, "the coordinator already has a store");
    if (!model_->isFinished()) return storeError(StoreErrorCode::invalidModel, "the model is not finished");
    if (type == StoreType::sqlite && !url) return storeError(StoreErrorCode::cannotOpen, "a file store needs a URL");

    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    bool readOnly = type == StoreType::sqlite && options.readOnly;
    if (type == StoreType::inMemory) {
        rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kConnectionThreading, nullptr);
    } else if (readOnly) {
        rc = sqlite3_open_v2(sqliteFileURI(*url, "immutable=1").c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kConnectionThreading, nullptr);
    } else {
        rc = sqlite3_open_v2(url->c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kConnectionThreading, nullptr);
    }
    if (rc != SQLITE_OK) {
        int errnoValue = db ? sqlite3_system_errno(db) : 0;
        Error error = sqliteError(rc, "open " + (url ? escapePath(*url) : std::string(":memory:")), db);
        if (errnoValue == EACCES || errnoValue == EPERM) error = storeError(StoreErrorCode::permission, error.description());
        sqlite3_close_v2(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMilliseconds);
    auto connection = std::make_unique<SqlConnection>(db);
    StoredFingerprints storedFingerprints;
    bool madeNew = false;

    auto configure = [&]() -> Result<void> {
        if (type == StoreType::sqlite && !readOnly) {
            // Before the journal mode: a database in WAL mode has its page size for good.
            if (options.pageSizeOfNewFile > 0) {
                const auto pageSize = "PRAGMA page_size=" + std::to_string(options.pageSizeOfNewFile);
                if (auto r = connection->execute(pageSize); !r) return r;
            }
            if (auto r = connection->execute("PRAGMA journal_mode=WAL"); !r) return r;
            if (auto r = connection->execute("PRAGMA synchronous=NORMAL"); !r) return r;
        }
        if (auto r = connection->execute("PRAGMA foreign_keys=ON"); !r) return r;
        auto schema = readOnly ? checkSchema(*connection, *model_)
                               : prepareSchema(*connection, *model_,
                                               options.migratePersistentStoresAutomatically && options.inferMappingModelAutomatically,
                                               &madeNew);
        if (!schema) return schema.error();
        storedFingerprints = std::move(*schema);
        return {};
    };
    if (auto r = configure(); !r) return r.error();
    std::unique_ptr<SqlConnection> reader;
    if (type == StoreType::sqlite && !readOnly) {
        auto opened = openReader(*url, options.busyTimeoutMilliseconds);
        if (!opened) return opened.error();
        reader = std::move(*opened);
    }

    connection_ = std::move(connection);
    {
        std::lock_guard readerLock(readerMutex_);
        reader_ = std::move(reader);
        storedFingerprints_ = std::move(storedFingerprints);
    }
    url_ = type == StoreType::sqlite ? std::optional<std::filesystem::path>(normalised(*url)) : std::nullopt;
    readOnly_ = readOnly;
    madeNew_ = madeNew;
    busyTimeoutMilliseconds_ = options.busyTimeoutMilliseconds;
    ++storesAdded_;
    storeChanges_.fetch_add(1, std::memory_order_release);
    std::lock_guard registryLock(registryMutex());
    auto& all = registry();
    std::erase_if(all, [](const auto& weak) { return weak.expired(); });
    all.push_back(weak_from_this());
    return {};
}

void PersistentStoreCoordinator::removePersistentStore() {
    std::lock_guard lock(mutex_);
    std::lock_guard readerLock(readerMutex_);
    reader_.reset();
    connection_.reset();
    storeChanges_.fetch_add(1, std::memory_order_release);
}

bool PersistentStoreCoordinator::hasPersistentStore() const {
    std::lock_guard lock(mutex_);
    return connection_ != nullptr;
}

std::optional<std::filesystem::path> PersistentStoreCoordinator::storeURL() const {
    std::lock_guard lock(mutex_);
    return url_;
}

std::uint32_t PersistentStoreCoordinator::storedFingerprints(const EntityDescription& entity) const {
    return entity.index() < storedFingerprints_.size() ? storedFingerprints_[entity.index()] : 0;
}

bool PersistentStoreCoordinator::storeWasMadeNew() const {
    std::lock_guard lock(mutex_);
    return madeNew_;
}

bool PersistentStoreCoordinator::isReadOnly() const {
    std::lock_guard lock(mutex_);
    return readOnly_;
}

Result<void> PersistentStoreCoordinator::withConnection(const std::function<Result<void>(SqlConnection&)>& work) {
    std::lock_guard lock(mutex_);
    if (!connection_) return storeError(StoreErrorCode::storeClosed, "the store is closed");
    SqlConnection* connection = connection_.get();
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(connection->handle());
    auto result = work(*connection);
    // Whatever the work was (a save, or statements of its own), a read from before it may differ
    // from one after it.
    if (connection_.get() == connection && sqlite3_total_changes64(connection->handle()) != changesBefore) {
        storeChanges_.fetch_add(1, std::memory_order_release);
    }
    return result;
}

Result<StoreVersion> PersistentStoreCoordinator::storeVersion() {
    StoreVersion version;
    auto read = withReadConnection([&](SqlConnection& connection) { return readStoreVersion(connection, version); });
    if (!read) return read.error();
    return version;
}

Result<void> PersistentStoreCoordinator::readStoreVersion(SqlConnection& reader, StoreVersion& version) const {
    version.changes = storeChanges_.load(std::memory_order_acquire);
    return readCount(reader, "PRAGMA data_version", std::nullopt, version.commitsSeen);
}

bool PersistentStoreCoordinator::storeIsStill(const StoreVersion& version) {
    auto now = storeVersion();
    return now.ok() && *now == version;
}

Result<PersistentStoreCoordinator::Snapshot> PersistentStoreCoordinator::openSnapshot(std::size_t connections) {
    std::filesystem::path url;
    int busyTimeoutMilliseconds = 0;
    std::uint64_t store = 0;
    {
        std::lock_guard lock(mutex_);
        if (!connection_) return storeError(StoreErrorCode::storeClosed, "the store is closed");
        if (!url_ || readOnly_) return storeError(StoreErrorCode::cannotOpen, "only a writable file store has snapshot connections");
        url = *url_;
        busyTimeoutMilliseconds = busyTimeoutMilliseconds_;
        store = storesAdded_;
    }
    // Opened, their schema read and the log's index mapped, before the writer's lock: a save
    // never waits for that, which may itself wait out another process's lock on the file.
    Snapshot snapshot;
    for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
        auto opened = openReader(url, busyTimeoutMilliseconds);
        if (!opened) return opened.error();
        if (auto schema = (*opened)->execute("SELECT count(*) FROM sqlite_master"); !schema) return schema.error();
        snapshot.connections.push_back(std::move(*opened));
    }

    std::lock_guard lock(mutex_);
    // Connections opened to a store closed meanwhile would read a file this coordinator no longer
    // has, whatever now lies at its path.
    if (!connection_ || storesAdded_ != store) return storeError(StoreErrorCode::storeClosed, "the store was closed while a snapshot opened");
    {
        // On the read connection alone, never the writer's (whose lock is held here): a writable
        // file store always has one.
        std::lock_guard readerLock(readerMutex_);
        if (!reader_) return storeError(StoreErrorCode::storeClosed, "the store is closed");
        // Read before the snapshot is taken: a commit of another connection in between leaves the
        // snapshot no older than this version says, and a read of the version later tells it apart.
        if (auto read = readStoreVersion(*reader_, snapshot.version); !read) return read.error();
    }
    for (auto& connection : snapshot.connections) {
        // A deferred transaction takes its snapshot at its first read, made here while no save
        // of this coordinator can commit (saves hold this lock): every connection reads the same
        // one, unless another connection commits meanwhile, which the version then tells.
        if (auto begin = connection->execute("BEGIN"); !begin) return begin.error();
        if (auto first = connection->execute("SELECT count(*) FROM sqlite_master"); !first) return first.error();
    }
    snapshot.storedFingerprints = storedFingerprints_;
    return snapshot;
}

Result<void> PersistentStoreCoordinator::withReadConnection(const std::function<Result<void>(SqlConnection&)>& work) {
    {
        std::lock_guard readerLock(readerMutex_);
        if (reader_) return work(*reader_);
    }
    return withConnection(work);
}

void PersistentStoreCoordinator::closeAllAt(const std::filesystem::path& url) {
    auto target = normalised(url);
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> open;
    {
        std::lock_guard registryLock(registryMutex());
        for (const auto& weak : registry()) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
    }
    for (const auto& c : open) {
        if (c->storeURL() == target) c->removePersistentStore();
    }
}

Result<void> PersistentStoreCoordinator::destroyPersistentStore(const std::filesystem::path& url) {
    closeAllAt(url);
    std::error_code ec;
    std::filesystem::remove(url, ec);
    if (ec) return fileError("remove " + escapePath(url), ec);
    for (const char* suffix : kSideFileSuffixes) {
        auto side = url;
        side += suffix;
        std::filesystem::remove(side, ec);
        if (ec) return fileError("remove " + escapePath(side), ec);
    }
    return {};
}

Result<void> PersistentStoreCoordinator::probeWriting() {
    return withConnection([](SqlConnection& connection) -> Result<void> {
        // SQLite opens a file it may not write for reading only, without a word, and a transaction
        // that writes nothing starts there too.
        if (sqlite3_db_readonly(connection.handle(), "main") == 1) {
            return storeError(StoreErrorCode::permission, "The store can only be read: its file or folder may not be written");
        }
        if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun.ok()) return begun;
        return connection.execute("ROLLBACK");
    });
}

bool PersistentStoreCoordinator::holdsSomethingElseThanADatabase(const std::filesystem::path& url) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    char start[sizeof kHeader] = {};
    std::size_t got = 0;
    while (got < sizeof start) {
        const ssize_t n = ::read(fd, start + got, sizeof start - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == 0) return false;
    return got < sizeof start || std::memcmp(start, kHeader, sizeof kHeader) != 0;
}

Result<std::filesystem::path> PersistentStoreCoordinator::setAsidePersistentStore(const std::filesystem::path& url) {
    closeAllAt(url);
    struct stat info {};
    std::vector<std::string> present;
    if (::lstat(url.c_str(), &info) == 0) {
        present.emplace_back("");
    } else if (errno != ENOENT) {
        const int failure = errno;
        return fileCallError(failure, "set aside " + escapePath(url));
    }
    for (const char* suffix : kSideFileSuffixes) {
        if (::lstat(withSideSuffix(url, suffix).c_str(), &info) == 0) present.emplace_back(suffix);
    }
    if (present.empty()) return fileCallError(ENOENT, "set aside " + escapePath(url));
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    for (int n = 0; n < 100; ++n) {
        auto aside = url;
        aside += std::string(kSetAsideInfix) + stamp + (n ? "-" + std::to_string(n) : "");
        auto moved = moveFilesAside(url, aside, present);
        if (moved) return aside;
        if (!isNameTaken(moved.error())) return moved.error();
    }
    return fileError("set aside " + escapePath(url), std::make_error_code(std::errc::file_exists));
}

void PersistentStoreCoordinator::registerContext(const std::shared_ptr<ManagedObjectContext>& context) {
    std::lock_guard lock(contextsMutex_);
    std::erase_if(contexts_, [](const auto& weak) { return weak.expired(); });
    contexts_.push_back(context);
}

void PersistentStoreCoordinator::postDidSave(const ManagedObjectContext* saver, const DidSaveNotice& notice) {
    std::vector<std::shared_ptr<ManagedObjectContext>> others;
    {
        std::lock_guard lock(contextsMutex_);
        for (const auto& weak : contexts_) {
            auto context = weak.lock();
            if (context && context.get() != saver) others.push_back(std::move(context));
        }
    }
    for (const auto& context : others) context->receiveDidSave(notice);
}

}  // namespace quorin::objectstore
