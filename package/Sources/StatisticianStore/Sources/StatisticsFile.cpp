/*
 * Moves the statistics record between memory and disk in two layers: encode and decode turn a
 * store into archive bytes and back, while write, read and setAsideDamaged deal with the file.
 * Encoding and writing are separate calls, so a caller can take the bytes first and write them
 * later. Reading is one call: read passes what readCapped gives to decode and sorts the outcome
 * into missing, damaged or restored. Both directions go through StatisticsArchiveRoot, which wraps
 * the store. DistinctErrorLog stands apart and remembers, under its mutex, which failures it has
 * met.
 */
#include "StatisticianStore/Sources/StatisticsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"
#include "platform/error/EscapedText.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileOps.h"

namespace quorin {

namespace {

// Must equal the domain that fs::fileCallError gives its errors: read compares against it to tell
// a missing file from a damaged one.
constexpr const char* kPosixDomain = "NSPOSIXErrorDomain";

// The archive's root: the store under "statistics".
class StatisticsArchiveRoot final : public archive::Codable {
public:
    explicit StatisticsArchiveRoot(std::shared_ptr<const StatisticianStore> store) : store_(std::move(store)) {}

    const std::shared_ptr<const StatisticianStore>& store() const { return store_; }

    std::string archiveClassName() const override { return StatisticsFile::kRootClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeObject(StatisticsFile::kRootKey, store_);
        return {};
    }
    // Accepts the store under its present or its legacy class name, both of which the registry
    // maps to StatisticianStore. A null store is passed on as it is; StatisticsFile::decode turns
    // it into noStatistics.
    static Result<std::shared_ptr<StatisticsArchiveRoot>> decode(archive::Decoder& decoder) {
        static const archive::AllowedClasses storeClasses{StatisticianStore::kArchiveClassName,
                                                          StatisticianStore::kLegacyArchiveClassName};
        auto store = decoder.decodeObjectOf<StatisticianStore>(StatisticsFile::kRootKey, storeClasses);
        if (!store.ok()) return store.error();
        return std::make_shared<StatisticsArchiveRoot>(std::move(*store));
    }

private:
    std::shared_ptr<const StatisticianStore> store_;
};

// A registry of this file's own: the shared one may map these names to anything another module
// registered, and this file needs exactly these three.
const archive::ClassRegistry& statisticsClasses() {
    // Built once, on first use, and not deleted, so the pointer that decode puts in its options
    // stays valid even while the process is exiting.
    static const auto* registry = [] {
        auto* made = new archive::ClassRegistry();
        made->add<StatisticsArchiveRoot>(StatisticsFile::kRootClassName);
        made->add<StatisticianStore>(StatisticianStore::kArchiveClassName);
        made->add<StatisticianStore>(StatisticianStore::kLegacyArchiveClassName);
        return made;
    }();
    return *registry;
}

Error statisticsFileError(StatisticsFile::ErrorCode code, const std::string& description, const std::filesystem::path& url) {
    Error error(StatisticsFile::kErrorDomain, code, description + ": " + escapePath(url));
    error.setInfo(Error::kFilePathKey, url);
    return error;
}

// The whole file, opened without following a link or blocking, and refused unread when it is no
// regular file or larger than the cap. ENOENT stays a POSIX error the caller can tell apart.
Result<archive::Bytes> readCapped(const std::filesystem::path& url) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, so the type check below
    // can refuse it. O_NOFOLLOW concerns the last part of the path; links among the parent folders
    // are still followed.
    const int fd = ::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fs::fileCallError(errno, url);
    // Closes the descriptor on every return below. An error built from errno is complete before
    // this runs, so close cannot disturb it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat facts {};
    // Asks about the open descriptor, not the path, so the checks hold for the very file that is
    // read even if the name is given to another one meanwhile.
    if (::fstat(fd, &facts) != 0) return fs::fileCallError(errno, url);
    if (!S_ISREG(facts.st_mode)) return statisticsFileError(StatisticsFile::notRegularFile, "Not a regular file", url);
    // A file of exactly kMaximumSize (1048576 bytes) passes; one byte more is refused.
    if (facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > StatisticsFile::kMaximumSize) {
        return statisticsFileError(StatisticsFile::tooLarge, "Larger than a statistics file can be", url);
    }
    // One byte past the cap tells a file that grew since the stat.
    archive::Bytes bytes(static_cast<std::size_t>(facts.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A 10-byte file gets an 11-byte buffer, so one byte stays free and the next read reports
        // the end. If the file grew and filled all 11, the buffer doubles to 22, and so on up to
        // kMaximumSize + 1; filling that proves the file is over the cap. The check also keeps the
        // read below from asking for zero bytes, whose result of 0 would pass for the end of the
        // file.
        if (filled == bytes.size()) {
            if (bytes.size() > StatisticsFile::kMaximumSize) {
                return statisticsFileError(StatisticsFile::tooLarge, "Larger than a statistics file can be", url);
            }
            bytes.resize(std::min(bytes.size() * 2, StatisticsFile::kMaximumSize + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fs::fileCallError(errno, url);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<archive::Bytes> StatisticsFile::encode(const StatisticianStore& store) {
    // The root only reads the store while archiving, which the caller's reference outlives.
    auto unowned = std::shared_ptr<const StatisticianStore>(std::shared_ptr<void>(), &store);
    return archive::archive(std::make_shared<const StatisticsArchiveRoot>(std::move(unowned)));
}

Result<StatisticianStorePtr> StatisticsFile::decode(const archive::Bytes& bytes, const LogSink& log) {
    StatisticsDecodeReport report;
    archive::DecodeOptions options;
    // Only the root's name is allowed here; the store's two names are allowed where the root
    // decodes its "statistics" value.
    options.allowedClasses = {kRootClassName};
    options.registry = &statisticsClasses();
    options.limits.maxBytes = kMaximumSize;
    options.limits.maxDepth = 8;
    options.limits.maxObjects = 8;
    // The report is a local that the decode fills through this pointer, so it has to be declared
    // before the call and read after it.
    options.context = &report;
    auto root = archive::unarchiveAs<StatisticsArchiveRoot>(bytes, options);
    if (!root.ok()) return root.error();
    if (!*root || !(*root)->store()) {
        return Error(kErrorDomain, noStatistics, std::string("The archive holds no statistics under \"") + kRootKey + "\"");
    }
    // Reached only when the decode succeeded: a damaged archive yields an error and no lines about
    // single keys.
    if (log) {
        for (const auto& key : report.refusedKeys) log("Statistics value for key " + key + " is of another kind; its initial value is kept");
    }
    return std::const_pointer_cast<StatisticianStore>((*root)->store());
}

StatisticsFile::Reading StatisticsFile::read(const std::filesystem::path& url, const LogSink& log) {
    Reading reading;
    auto bytes = readCapped(url);
    if (!bytes.ok()) {
        // Only ENOENT counts as missing, which is the status a new Reading starts with. A file
        // that exists but may not be opened, for instance for lack of permission, comes back as
        // damaged.
        if (bytes.error().is(kPosixDomain, ENOENT)) return reading;
        reading.status = Reading::Status::damaged;
        reading.error = bytes.error();
        return reading;
    }
    auto store = decode(*bytes, log);
    if (!store.ok()) {
        reading.status = Reading::Status::damaged;
        reading.error = store.error();
        // decode sees bytes and not where they came from, so the path is added here.
        reading.error->setInfo(Error::kFilePathKey, url);
        return reading;
    }
    reading.status = Reading::Status::restored;
    reading.store = std::move(*store);
    return reading;
}

Result<void> StatisticsFile::write(const std::filesystem::path& url, const archive::Bytes& bytes,
                                   std::shared_ptr<const fs::SystemCalls> calls) {
    return fs::replaceFileContents(url, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), std::move(calls));
}

Result<std::filesystem::path> StatisticsFile::setAsideDamaged(const std::filesystem::path& url, const QDateTime& now,
                                                              std::shared_ptr<const fs::SystemCalls> calls) {
    // The quotes make T and Z literal text in Qt's format, and the Z is true only because toUTC
    // comes first. The stamp counts whole seconds, so two files set aside within one second ask
    // for the same name.
    const auto stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
    return fs::setFileAside(url, url.filename().native() + kDamagedInfix + stamp, std::move(calls));
}

std::size_t StatisticsFile::removeLeftoverTemporaries(const std::filesystem::path& url) {
    auto removed = fs::removeStaleReplacementFiles(url);
    // A failed clean-up also gives 0, so the caller cannot tell it from having nothing to remove.
    return removed.ok() ? *removed : 0;
}

bool DistinctErrorLog::log(const Error& error, const std::string& job) {
    // Told apart by kind, not by text: the text of a failed write names its random new file.
    const std::string kind = job + "\n" + error.domain() + "\n" + std::to_string(error.code());
    {
        // The lock covers the set and is released before the sink runs, so a slow sink holds up no
        // other thread and one that logs through this object does not deadlock. In return, the
        // sink may be called from several threads at once.
        std::lock_guard lock(mutex_);
        // The kind is recorded before its line is written, so of two threads with the same failure
        // only one goes on to the sink.
        if (!logged_.insert(kind).second) return false;
    }
    if (sink_) sink_(job + " failed: " + describe(error));
    return true;
}

}  // namespace quorin
