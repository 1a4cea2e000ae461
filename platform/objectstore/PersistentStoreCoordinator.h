#pragma once
// The one place where a store's SQLite connections live. Every context of a coordinator reaches the
// store through it. The writer connection's lock orders saves and the reads of private contexts; a
// file store also has a read connection of its own, for main-queue contexts: in WAL mode it reads
// the last committed state while a save is under way, so the main thread never waits for a save.
//
// Stores:
// - in memory: one private connection per coordinator (each ":memory:" connection is its own
//   database, so every context of the coordinator shares this one);
// - on disk: WAL journal ("-wal", "-shm"), synchronous=NORMAL, foreign keys on, a busy timeout;
// - read-only: opened immutable; never migrates, never changes the journal mode, refuses saves.
// Open errors are classified (StoreError.h). Destroying a store closes every connection this
// process holds to it before removing the file and its side files.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlConnection.h"
#include "platform/objectstore/StoreVersion.h"

namespace quorin::objectstore {

enum class StoreType { inMemory, sqlite };

struct StoreOptions {
    bool migratePersistentStoresAutomatically = false;
    bool inferMappingModelAutomatically = false;
    bool readOnly = false;
    int busyTimeoutMilliseconds = 5000;
    // The size of the pages a file store made new here is laid out in (a power of two from 512 to
    // 65536 bytes); 0 keeps SQLite's default. A file that already holds a database keeps its own.
    int pageSizeOfNewFile = 0;

    // Additive automatic migration: new entities and attributes are added to an existing store.
    static StoreOptions defaultOptions();
    friend bool operator==(const StoreOptions&, const StoreOptions&) = default;
};

class ManagedObjectContext;
struct DidSaveNotice;

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator> {
public:
    static std::shared_ptr<PersistentStoreCoordinator> create(std::shared_ptr<const Model> model);
    ~PersistentStoreCoordinator();

    const Model& model() const { return *model_; }
    std::shared_ptr<const Model> sharedModel() const { return model_; }

    // Adds the coordinator's one store. A file store's damage is reported, never repaired here.
    Result<void> addPersistentStore(StoreType type, const std::optional<std::filesystem::path>& url,
                                    const StoreOptions& options);
    // Closes the store; contexts keep their objects but can no longer read or save.
    void removePersistentStore();
    bool hasPersistentStore() const;
    std::optional<std::filesystem::path> storeURL() const;
    bool isReadOnly() const;
    // Whether the store added last held no tables at all, so that its whole schema was made when it
    // was added: a new file, an empty one (what a first start on a full disk leaves) or a database
    // without a schema. Always so for a store in memory.
    bool storeWasMadeNew() const;

    // The files SQLite keeps beside a store file, named by appending these to its name.
    static constexpr std::array<const char*, 3> kSideFileSuffixes = {"-wal", "-shm", "-journal"};
    // What follows a store's name in the name it is set aside under, before the time.
    static constexpr const char* kSetAsideInfix = ".damaged-";

    // Whether the file at `url` holds bytes that do not start with SQLite's header: no database,
    // whatever a log beside it holds. Telling so before SQLite opens it keeps the side files as they
    // were (SQLite may drop a "-wal" or "-shm" it cannot use, or read the pages a stale log holds in
    // place of the file's). False for a missing or empty file (an empty file is a new database) and
    // for one that cannot be read; read without blocking, so a FIFO there cannot hang the caller.
    static bool holdsSomethingElseThanADatabase(const std::filesystem::path& url);

    // Closes every connection of this process to the store at `url`, then removes the file with its
    // "-wal", "-shm" and "-journal" side files. A missing store is not an error.
    static Result<void> destroyPersistentStore(const std::filesystem::path& url);
    // Closes every connection of this process to the store at `url` (their coordinators lose their
    // store) and leaves the files where they are, e.g. before another file is renamed over them.
    static void closeConnectionsAt(const std::filesystem::path& url) { closeAllAt(url); }
    // Closes as destroy does, then moves the file and its side files out of the way, all of them or
    // none, to "<name>.damaged-<UTC time>" (with a number when that is taken), never over another
    // file; answers the new path of the main file. Side files whose main file is gone go aside
    // alone: SQLite would replay a log left there into a new store made at `url`. Nothing at all
    // at `url` is an error (ENOENT).
    static Result<std::filesystem::path> setAsidePersistentStore(const std::filesystem::path& url);

    // Starts a write transaction that changes nothing and ends it: an error when this process could
    // not save now (the file or its folder is read-only to it, another process holds the store
    // locked past the busy timeout), found at once rather than at the first save.
    Result<void> probeWriting();

    // Runs `work` with the writer connection under the coordinator's lock.
    Result<void> withConnection(const std::function<Result<void>(SqlConnection&)>& work);
    // Runs `work`, which only reads, on the read connection: it sees the last committed state and
    // never waits for the writer. A store without one (in memory, read-only) runs it as
    // withConnection() does.
    Result<void> withReadConnection(const std::function<Result<void>(SqlConnection&)>& work);

    // The state of the store a read on the read connection would see now (StoreVersion.h): the
    // count of changes the writer connection made, counted after each is committed under the
    // writer's lock, and the read connection's data version. Read under the read connection's
    // lock alone, as withReadConnection() reads: no save keeps the main thread waiting for it.
    Result<StoreVersion> storeVersion();
    // Whether storeVersion() is still `version`; false when it cannot be read.
    bool storeIsStill(const StoreVersion& version);

    // Connections of their own to a file store, opened for reading and already in read
    // transactions that all read one snapshot of the store until they are closed. For work off
    // every context's queue, a connection to a thread. While storeVersion() is still `version`,
    // nothing was committed to the store since that snapshot.
    struct Snapshot {
        std::vector<std::unique_ptr<SqlConnection>> connections;
        std::vector<std::uint32_t> storedFingerprints;  // as storedFingerprints() tells, by entity index
        StoreVersion version;
        std::uint32_t storedFingerprintsOf(const EntityDescription& entity) const {
            return entity.index() < storedFingerprints.size() ? storedFingerprints[entity.index()] : 0;
        }
    };
    // `connections` (at least 1) of them; an error for a store that is not a writable file store,
    // or closed (also when it is closed while they open). They are opened without the writer's
    // lock: a save waits only while their read transactions start and the version is read.
    Result<Snapshot> openSnapshot(std::size_t connections);

    // The attributes of `entity` (a bit each, by index) whose fingerprint the store keeps in a
    // column of its own (StoreSchema.h): read only within work run by the two calls above, which
    // hold a lock the store's opening set them under.
    std::uint32_t storedFingerprints(const EntityDescription& entity) const;

    // Contexts hear each other's saves through the coordinator.
    void registerContext(const std::shared_ptr<ManagedObjectContext>& context);
    void postDidSave(const ManagedObjectContext* saver, const DidSaveNotice& notice);

private:
    explicit PersistentStoreCoordinator(std::shared_ptr<const Model> model) : model_(std::move(model)) {}
    static void closeAllAt(const std::filesystem::path& url);
    // The version as storeVersion() tells it, read on `reader`, the read connection.
    Result<void> readStoreVersion(SqlConnection& reader, StoreVersion& version) const;

    std::shared_ptr<const Model> model_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<SqlConnection> connection_;
    std::recursive_mutex readerMutex_;  // taken after mutex_ when both are held; recursive like it
    std::unique_ptr<SqlConnection> reader_;
    std::vector<std::uint32_t> storedFingerprints_;  // by entity index (StoredFingerprints), set under both locks
    std::optional<std::filesystem::path> url_;
    // Stores added so far, under mutex_: a snapshot whose connections were opened outside the lock
    // tells by it that they are still of the store open now.
    std::uint64_t storesAdded_ = 0;
    bool readOnly_ = false;
    bool madeNew_ = false;
    int busyTimeoutMilliseconds_ = 0;
    std::atomic<std::uint64_t> storeChanges_{0};
    std::mutex contextsMutex_;
    std::vector<std::weak_ptr<ManagedObjectContext>> contexts_;
};

}  // namespace quorin::objectstore
