/*
 * Keeps the monitor's two crash counters in a small file mapped into memory, so that they outlast
 * a process that dies without warning. Opening tries the file that is there, then puts a new one
 * in its place, and finally falls back to anonymous memory, so the caller gets a working object
 * even when the disk fails. Whatever the source of the mapping, the counters are reached through
 * the same atomic operations. These treat a negative stored value as 0 and never store one.
 */
#include "DuplicatesMonitor/Sources/CrashGuard/MonitorGuardFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

#include "platform/fs/Descriptor.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

constexpr char kMagic[8] = {'Q', '2', 'M', 'O', 'N', 'G', 'R', 'D'};
constexpr std::uint32_t kVersion = 1;
// Each count takes 8 bytes, so they fill bytes 16 to 23 and 24 to 31. Both offsets are multiples
// of 8, which gives atomic_ref the alignment it needs on a page-aligned mapping.
constexpr std::size_t kOngoingOffset = 16;
constexpr std::size_t kConsecutiveOffset = 24;

// Written and read as raw bytes, so its layout is the file format: 8 + 4 + 4 bytes end exactly
// where the first count begins. A change to it calls for a new version.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t zero;
};
static_assert(sizeof(Header) == kOngoingOffset);

static_assert(std::atomic_ref<std::int64_t>::is_always_lock_free, "a count must change in one store the page cache keeps whole");

fs::Descriptor descriptor(int fd) { return fs::Descriptor(fd, fs::liveSystemCalls()); }

std::string systemText(int errnoValue) { return std::strerror(errnoValue); }

// MAP_SHARED puts each store into the file's page cache, where it survives the death of the
// process without a sync. A private mapping would lose the counts with the crash they are meant to
// record.
void* mapFile(int fd) {
    void* mapping = ::mmap(nullptr, MonitorGuardFile::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

// The mapping of the file as it is, or why it cannot be used; nothing at all when it is missing.
std::variant<void*, std::string, std::monostate> mapExisting(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO planted at the name must not hold the launch; fstat turns it down below.
    const int opened = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Saved at once, since later calls may change errno.
    const int failure = errno;
    auto fd = descriptor(opened);
    if (fd.get() < 0) {
        // Kept apart from the failures below: a missing file, as on a first launch, is made
        // without a notice to the caller.
        if (failure == ENOENT) return std::monostate{};
        // O_NOFOLLOW makes open() fail this way when the name itself is a link.
        if (failure == ELOOP) return std::string("was a symbolic link");
        if (failure == EISDIR) return std::string("was not a regular file");
        return "could not be opened (" + systemText(failure) + ")";
    }
    // The checks go through the open descriptor, not the path, so the file examined is the one
    // mapped even if the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return "could not be read (" + systemText(errno) + ")";
    if (!S_ISREG(info.st_mode)) return std::string("was not a regular file");
    if (info.st_uid != ::geteuid()) return std::string("belonged to another user");
    // The size must match exactly. Touching a mapped page that lies wholly past the end of the
    // file, as with an empty one, would raise SIGBUS.
    if (info.st_size < static_cast<off_t>(MonitorGuardFile::kFileSize)) return std::string("was too short");
    if (info.st_size > static_cast<off_t>(MonitorGuardFile::kFileSize)) return std::string("was too long");
    Header header{};
    const ssize_t read = ::pread(fd.get(), &header, sizeof header, 0);
    if (read < 0) return "could not be read (" + systemText(errno) + ")";
    if (read != static_cast<ssize_t>(sizeof header)) return std::string("was too short");
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) return std::string("was not a guard file");
    if (header.version != kVersion) return "was of version " + std::to_string(header.version);
    // Takes away the rights of group and others: mode 0644 leaves 044 under the mask, so the file
    // is set to 0600. A failure here does not stop the file from being used.
    if ((info.st_mode & 077) != 0) (void)::fchmod(fd.get(), 0600);
    // A mapping stays valid after its descriptor is closed, so the file need not be held open.
    void* mapping = mapFile(fd.get());
    if (!mapping) return "could not be mapped (" + systemText(errno) + ")";
    return mapping;
}

// A new file with both counts 0, put in place of whatever has the name (a link is replaced, never
// followed), or why that failed.
std::variant<void*, std::string> makeFile(const std::filesystem::path& file) {
    // The temporary file sits in the same folder because rename() cannot cross file systems.
    // mkostemp() writes the chosen name into this string, which the unlink and rename calls below
    // rely on.
    std::string pattern = file.string() + ".XXXXXX";
    const int made = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600
    if (made < 0) return "could not be made (" + systemText(errno) + ")";
    auto fd = descriptor(made);
    // Zeroed, so both counts start at 0 once the header is copied over the first 16 bytes.
    unsigned char bytes[MonitorGuardFile::kFileSize] = {};
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    std::memcpy(bytes, &header, sizeof header);
    // Made at most once a launch: worth a sync, so that the file a power cut leaves is whole.
    if (::pwrite(fd.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) || ::fsync(fd.get()) != 0) {
        const int failure = errno;
        ::unlink(pattern.c_str());
        return "could not be written (" + systemText(failure) + ")";
    }
    // Done only after the content is written and synced, so the name leads either to the old file
    // or to a complete new one.
    if (::rename(pattern.c_str(), file.c_str()) != 0) {
        // Saved before unlink(), which may set errno itself.
        const int failure = errno;
        ::unlink(pattern.c_str());
        return "could not be put in place (" + systemText(failure) + ")";
    }
    // Syncing the folder makes the rename itself last through a power cut. It is a best effort, as
    // the new file is already in place.
    auto folder = descriptor(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) (void)::fsync(folder.get());
    // The descriptor still refers to the same file after the rename. If mapping fails, the new
    // file stays for the next launch.
    void* mapping = mapFile(fd.get());
    if (!mapping) return "could not be mapped (" + systemText(errno) + ")";
    return mapping;
}

// Anonymous pages come zero-filled, so both counts start at 0, as in a new file.
void* mapMemory() {
    void* mapping = ::mmap(nullptr, MonitorGuardFile::kFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without one page for two counters the process cannot go on anyway.
    if (mapping == MAP_FAILED) std::abort();
    return mapping;
}

std::string keptInMemory(const std::string& why) {
    return "The monitor's guard file " + why + "; this run keeps its counts in memory only";
}

}  // namespace

MonitorGuardFile::Opened MonitorGuardFile::open(const std::filesystem::path& folder) {
    const auto file = folder / kFileName;
    if (auto made = xdg::createPrivateDirectories(folder); !made.ok()) {
        return {inMemory(), keptInMemory("has no folder (" + made.error().description() + ")")};
    }
    std::optional<std::string> replaced;
    auto existing = mapExisting(file);
    if (auto* mapping = std::get_if<void*>(&existing)) {
        // Takes over the mapping at once, so the destructor unmaps it on every way out.
        MonitorGuardFile guard(*mapping, file);
        // Read as 0 already; stored as 0 so that no later reader of the file sees another count.
        for (const auto counter : {Counter::ongoingDMOperations, Counter::consecutiveDMCrashes}) {
            // Loads the raw number because value() would already show a negative one as 0 and hide
            // the need to store it.
            if (std::atomic_ref<std::int64_t>(*guard.field(counter)).load(std::memory_order_relaxed) < 0) guard.set(counter, 0);
        }
        return {std::move(guard), std::nullopt};
    }
    if (auto* why = std::get_if<std::string>(&existing)) replaced = *why;
    auto made = makeFile(file);
    if (auto* mapping = std::get_if<void*>(&made)) {
        std::optional<std::string> notice;
        if (replaced) notice = "The monitor's guard file " + *replaced + "; it was made anew with both counts at 0";
        return {MonitorGuardFile(*mapping, file), notice};
    }
    const auto& why = std::get<std::string>(made);
    // Joins both reasons when an unusable file could not be replaced either, as in "was too short
    // and could not be made (...)".
    return {inMemory(), keptInMemory(replaced ? *replaced + " and " + why : why)};
}

MonitorGuardFile MonitorGuardFile::inMemory() { return MonitorGuardFile(mapMemory(), std::nullopt); }

MonitorGuardFile::MonitorGuardFile(void* mapping, std::optional<std::filesystem::path> path)
    : mapping_(mapping), path_(std::move(path)) {}

MonitorGuardFile::~MonitorGuardFile() {
    if (mapping_) ::munmap(mapping_, kFileSize);
}

// The source is left with a null mapping, so its destructor unmaps nothing. Its counters must not
// be used after the move.
MonitorGuardFile::MonitorGuardFile(MonitorGuardFile&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), path_(std::move(other.path_)) {}

MonitorGuardFile& MonitorGuardFile::operator=(MonitorGuardFile&& other) noexcept {
    // Without this check a self-assignment would unmap the memory it is about to keep.
    if (this != &other) {
        if (mapping_) ::munmap(mapping_, kFileSize);
        mapping_ = std::exchange(other.mapping_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::int64_t* MonitorGuardFile::field(Counter counter) const {
    const std::size_t offset = counter == Counter::ongoingDMOperations ? kOngoingOffset : kConsecutiveOffset;
    return reinterpret_cast<std::int64_t*>(static_cast<unsigned char*>(mapping_) + offset);
}

std::int64_t MonitorGuardFile::value(Counter counter) const {
    // Relaxed order is enough here and below: each count stands alone and no other data is
    // published through it.
    const std::int64_t stored = std::atomic_ref<std::int64_t>(*field(counter)).load(std::memory_order_relaxed);
    return stored < 0 ? 0 : stored;
}

void MonitorGuardFile::set(Counter counter, std::int64_t value) {
    std::atomic_ref<std::int64_t>(*field(counter)).store(value < 0 ? 0 : value, std::memory_order_relaxed);
}

// A loop rather than fetch_add, because the new value depends on the old one: the maximum stays as
// it is, and a negative count is taken as 0, so -5 becomes 1. When the exchange fails, it reloads
// `current` and the next round works from the fresh value.
void MonitorGuardFile::increment(Counter counter) {
    std::atomic_ref<std::int64_t> stored(*field(counter));
    std::int64_t current = stored.load(std::memory_order_relaxed);
    for (;;) {
        if (current == std::numeric_limits<std::int64_t>::max()) return;
        const std::int64_t next = current < 0 ? 1 : current + 1;
        if (stored.compare_exchange_weak(current, next, std::memory_order_relaxed)) return;
    }
}

void MonitorGuardFile::decrement(Counter counter) {
    std::atomic_ref<std::int64_t> stored(*field(counter));
    std::int64_t current = stored.load(std::memory_order_relaxed);
    for (;;) {
        const std::int64_t next = current <= 0 ? 0 : current - 1;
        // At 0 there is nothing to store, so a surplus decrement leaves the count alone. A
        // negative one differs from its target and is set to 0.
        if (next == current) return;
        if (stored.compare_exchange_weak(current, next, std::memory_order_relaxed)) return;
    }
}

}  // namespace quorin
