#pragma once
// SQLite's files with hooks a test sets: while a SqliteFileHooks lives, the database files SQLite
// opens go through a file system of its own, the default one then, that passes every call on to
// the default it replaced, save where a hook steps in. Connections opened before it, and after it,
// use the plain one. One at a time.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quorin::objectstore::testing {

class SqliteFileHooks {
public:
    SqliteFileHooks() {
        auto& shared = hooks();
        shared.real = sqlite3_vfs_find(nullptr);
        shared.vfs = *shared.real;
        shared.vfs.zName = "quorin-test-file-hooks";
        shared.vfs.pNext = nullptr;
        shared.vfs.szOsFile = static_cast<int>(sizeof(File)) + shared.real->szOsFile;
        shared.vfs.xOpen = &open;
        sqlite3_vfs_register(&shared.vfs, 1);
    }
    ~SqliteFileHooks() {
        auto& shared = hooks();
        sqlite3_vfs_register(shared.real, 1);
        sqlite3_vfs_unregister(&shared.vfs);
        std::lock_guard lock(shared.mutex);
        shared.onOpenMainFile = nullptr;
        shared.failingRead.reset();
    }
    SqliteFileHooks(const SqliteFileHooks&) = delete;
    SqliteFileHooks& operator=(const SqliteFileHooks&) = delete;

    // Runs on the opening thread before the main file of a database is opened (which
    // sqlite3_open_v2 does, before any read); the call returns once it has.
    void onOpenMainFile(std::function<void()> hook) {
        std::lock_guard lock(hooks().mutex);
        hooks().onOpenMainFile = std::move(hook);
    }
    // Reads of page `page` (counted from 1) of main files opened from now on fail with an I/O
    // error; those of files opened before do not.
    void failReadsOfPageInLaterOpens(std::int64_t page, int pageSize) {
        std::lock_guard lock(hooks().mutex);
        hooks().failingRead = static_cast<sqlite3_int64>(page - 1) * pageSize;
    }

private:
    // A file of this file system: the plain one's file follows it, at `real`.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        std::optional<sqlite3_int64> failingRead;
    };

    struct Hooks {
        sqlite3_vfs vfs{};
        sqlite3_vfs* real = nullptr;
        std::mutex mutex;
        std::function<void()> onOpenMainFile;
        std::optional<sqlite3_int64> failingRead;
    };
    // Outlives every connection: one may still close a file of this file system after the hooks end.
    static Hooks& hooks() {
        static Hooks* shared = new Hooks;
        return *shared;
    }

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto& shared = hooks();
        auto* hooked = reinterpret_cast<File*>(file);
        hooked->base.pMethods = nullptr;
        hooked->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
        hooked->failingRead.reset();
        if (flags & SQLITE_OPEN_MAIN_DB) {
            std::function<void()> hook;
            {
                std::lock_guard lock(shared.mutex);
                hook = shared.onOpenMainFile;
                hooked->failingRead = shared.failingRead;
            }
            if (hook) hook();
        }
        const int rc = shared.real->xOpen(shared.real, name, hooked->real, flags, outFlags);
        if (hooked->real->pMethods) hooked->base.pMethods = &methods();
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods passed = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
                const auto& failing = reinterpret_cast<File*>(f)->failingRead;
                if (failing && *failing == offset) return SQLITE_IOERR_READ;
                return real(f)->pMethods->xRead(real(f), out, amount, offset);
            },
            [](sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xWrite(real(f), in, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); },
            // No file is mapped: every page a connection reads goes through xRead.
            [](sqlite3_file*, sqlite3_int64, int, void** out) {
                *out = nullptr;
                return SQLITE_OK;
            },
            [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; },
        };
        return passed;
    }
};

}  // namespace quorin::objectstore::testing
