#include "base/Sources/TZFileMonitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/ThreadPool.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_DELETE |
                                     IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    off_t size = 0;
};

}  // namespace

struct TZFileMonitor::Record {
    std::filesystem::path path;
    unsigned long flags = 0;
    Block block;

    // Held while the client block runs; recursive so a block may stop its own observation.
    std::recursive_mutex deliveryLock;
    bool active = true;  // guarded by deliveryLock

    std::mutex stateLock;  // guards the watcher below
    std::unique_ptr<inotify::InotifyHub::Watch> watch;
    int pathFd = -1;  // O_PATH: keeps the inode readable by fstat after it is unlinked
    Identity identity;

    // The watcher taken out of the record; destroyed by the caller outside stateLock.
    class Detached {
    public:
        Detached(std::unique_ptr<inotify::InotifyHub::Watch> watch, int pathFd) : watch_(std::move(watch)), pathFd_(pathFd) {}
        Detached(Detached&& other) noexcept : watch_(std::move(other.watch_)), pathFd_(std::exchange(other.pathFd_, -1)) {}
        Detached& operator=(Detached&&) = delete;
        ~Detached() {
            watch_.reset();
            if (pathFd_ >= 0) ::close(pathFd_);
        }

    private:
        std::unique_ptr<inotify::InotifyHub::Watch> watch_;
        int pathFd_;
    };

    Detached detach() { return Detached(std::move(watch), std::exchange(pathFd, -1)); }
};

namespace {

bool readIdentity(int fd, Identity& identity) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    identity = {info.st_dev, info.st_ino, info.st_nlink, info.st_size};
    return true;
}

void handleEvent(const std::weak_ptr<TZFileMonitor::Record>& weakRecord, const TZFileMonitor::Deliver& deliver,
                 const std::weak_ptr<inotify::InotifyHub>& weakHub, const inotify::Event& event);

// Opens the path and watches the opened inode (through its /proc descriptor link, so the watch
// lands on exactly the item opened even if the path changes in between). Needs stateLock.
void setUp(const std::shared_ptr<TZFileMonitor::Record>& record, const TZFileMonitor::Deliver& deliver,
           const std::shared_ptr<inotify::InotifyHub>& hub) {
    if (!hub) return;
    const int fd = ::open(record->path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    if (!readIdentity(fd, record->identity)) {
        ::close(fd);
        return;
    }
    std::weak_ptr<TZFileMonitor::Record> weak = record;
    std::weak_ptr<inotify::InotifyHub> weakHub = hub;
    auto watch = hub->addWatch("/proc/self/fd/" + std::to_string(fd), kWatchMask,
                               [weak, deliver, weakHub](const inotify::Event& event) { handleEvent(weak, deliver, weakHub, event); });
    if (!watch) {
        ::close(fd);
        return;
    }
    record->pathFd = fd;
    record->watch = std::move(*watch);
}

// Whether the path now names an item other than the watched one.
bool pathNamesAnotherItem(const TZFileMonitor::Record& record) {
    struct stat info {};
    return ::stat(record.path.c_str(), &info) == 0 &&
           (info.st_dev != record.identity.device || info.st_ino != record.identity.inode);
}

void handleEvent(const std::weak_ptr<TZFileMonitor::Record>& weakRecord, const TZFileMonitor::Deliver& deliver,
                 const std::weak_ptr<inotify::InotifyHub>& weakHub, const inotify::Event& event) {
    auto record = weakRecord.lock();
    if (!record) return;
    unsigned long bits = 0;
    {
        std::lock_guard state(record->stateLock);
        if (!record->watch || (event.descriptor != -1 && event.descriptor != record->watch->descriptor())) {
            return;  // an event of a watcher already replaced
        }
        // A folder's watch also hears about its entries' own changes (event.name set); only
        // entries appearing, going or moving change the folder itself.
        const auto mask = event.name.empty() ? event.mask : (event.mask & kEntryChanges);
        bool reopen = false;
        Identity now = record->identity;
        const bool readable = readIdentity(record->pathFd, now);
        if (mask & IN_Q_OVERFLOW) {
            bits |= TZFileMonitor::kWrite;  // events were lost: something may have changed
            reopen = pathNamesAnotherItem(*record);
        }
        if (mask & IN_MODIFY) {
            bits |= TZFileMonitor::kWrite;
            if (readable && now.size > record->identity.size) bits |= TZFileMonitor::kExtend;
        }
        if (mask & kEntryChanges) {
            bits |= TZFileMonitor::kWrite;
        }
        if (mask & IN_ATTRIB) {
            if (readable && now.links != record->identity.links) {
                bits |= TZFileMonitor::kLink;
                if (now.links == 0) {
                    bits |= TZFileMonitor::kDelete;
                    reopen = true;
                }
            } else {
                bits |= TZFileMonitor::kAttrib;
            }
        }
        if (mask & IN_MOVE_SELF) {
            bits |= TZFileMonitor::kRename;
            reopen = reopen || pathNamesAnotherItem(*record);
        }
        if (mask & IN_DELETE_SELF) {
            bits |= TZFileMonitor::kDelete;
            reopen = true;
        }
        if (mask & IN_UNMOUNT) {
            bits |= TZFileMonitor::kRevoke;
        }
        if (mask & IN_IGNORED) {
            reopen = true;  // the kernel dropped the watch (deletion or unmount)
        }
        if (readable) record->identity = now;
        if (reopen) {
            auto old = record->detach();  // destroyed here: on the reader thread that is safe
            setUp(record, deliver, weakHub.lock());
        }
    }
    if ((bits & record->flags) == 0) return;
    deliver([record, bits] {
        std::lock_guard running(record->deliveryLock);
        if (record->active) record->block(bits);
    });
}

}  // namespace

TZFileMonitor::TZFileMonitor()
    : TZFileMonitor([executor = dispatch::backgroundExecutor(dispatch::QoS::utility)](std::function<void()> work) {
          executor->execute(std::move(work));
      }) {}

TZFileMonitor::TZFileMonitor(Deliver deliver, std::shared_ptr<inotify::InotifyHub> hub)
    : deliver_(std::move(deliver)), hub_(std::move(hub)) {
    if (!hub_) {
        if (auto shared = inotify::InotifyHub::shared()) hub_ = *shared;
    }
}

TZFileMonitor::~TZFileMonitor() {
    removeAllPaths();
}

bool TZFileMonitor::startObservation(const std::filesystem::path& path, unsigned long flags, Block block) {
    if (path.empty() || !block) return false;
    std::lock_guard guard(lock_);
    if (records_.count(path) != 0) return false;
    auto record = std::make_shared<Record>();
    record->path = path;
    record->flags = flags;
    record->block = std::move(block);
    {
        std::lock_guard state(record->stateLock);
        setUp(record, deliver_, hub_);
    }
    records_.emplace(path, std::move(record));
    return true;
}

namespace {

void stopRecord(const std::shared_ptr<TZFileMonitor::Record>& record) {
    {
        std::lock_guard running(record->deliveryLock);  // waits for a block that is running
        record->active = false;
    }
    std::optional<TZFileMonitor::Record::Detached> detached;
    {
        std::lock_guard state(record->stateLock);
        detached.emplace(record->detach());
    }
    // Leaving this scope cancels the watch, waiting for a handler that is running: outside
    // stateLock, which that handler may be waiting for.
}

}  // namespace

void TZFileMonitor::stopObservation(const std::filesystem::path& path) {
    std::shared_ptr<Record> record;
    {
        std::lock_guard guard(lock_);
        auto it = records_.find(path);
        if (it == records_.end()) return;
        record = std::move(it->second);
        records_.erase(it);
    }
    stopRecord(record);
}

void TZFileMonitor::removeAllPaths() {
    std::map<std::filesystem::path, std::shared_ptr<Record>> removed;
    {
        std::lock_guard guard(lock_);
        removed.swap(records_);
    }
    for (auto& [path, record] : removed) stopRecord(record);
}

bool TZFileMonitor::isValid(const std::filesystem::path& path) const {
    std::shared_ptr<Record> record;
    {
        std::lock_guard guard(lock_);
        auto it = records_.find(path);
        if (it == records_.end()) return false;
        record = it->second;
    }
    std::lock_guard state(record->stateLock);
    return record->watch != nullptr;
}

bool TZHasBundle(int vnodeType, std::string_view typeIdentifier) {
    if (vnodeType != kVnodeTypeDirectory) return false;
    const auto& registry = types::TypeRegistry::shared();
    return registry.conformsTo(typeIdentifier, types::identifiers::package) ||
           registry.conformsTo(typeIdentifier, types::identifiers::bundle) ||
           registry.conformsTo(typeIdentifier, types::identifiers::applicationBundle);
}

}  // namespace quorin
