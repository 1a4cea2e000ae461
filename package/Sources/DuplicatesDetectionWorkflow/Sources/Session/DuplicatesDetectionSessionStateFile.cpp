/*
 * Stores a session's state and its presenters' state as one archive on disk and reads them back.
 * write() archives both under one root object, with a running scan swapped for a selecting status,
 * and then replaces the file. read() loads the file within a size limit, unarchives the root and
 * demands both parts. Failures in either are wrapped in a workflow error and logged where they
 * occur. Apart from that, a mutex-guarded set remembers damaged files left in place until a caller
 * takes the note.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileOps.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

constexpr const char* kSessionStateLogAuthor = "DuplicatesDetectionSession";

// Wraps, logs and returns the error, so write() and read() pass it on without logging again. The
// underlying error is attached first so that the logged error carries it.
Error sessionStateFileError(DuplicatesDetectionWorkflowError::Code code, Error underlying, const std::filesystem::path& url,
                            const char* job) {
    auto error = DuplicatesDetectionWorkflowError::make(code);
    error.setUnderlying(std::move(underlying));
    Logger::instance().logError(error, kSessionStateLogAuthor, std::string(job), url);
    return error;
}

// A new file beside `file` (mode 0600), written, flushed and renamed over it.
Result<void> replaceSessionStateFileContents(const std::filesystem::path& file, const archive::Bytes& bytes) {
    // The new file is made beside the old one, so the folder has to exist even on the very first
    // write.
    if (auto folder = xdg::createPrivateDirectories(file.parent_path()); !folder.ok()) return folder.error();
    // The size is passed explicitly because archive bytes may contain zeros, where a C string
    // would end.
    return fs::replaceFileContents(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The whole file, or why not: missing or unreadable (-27004), or too large to be a state (-27003).
Result<archive::Bytes> readSessionStateFileBytes(const std::filesystem::path& url) {
    // The limit is 4 * 1024 * 1024 = 4194304 bytes and is applied before any decoding.
    auto bytes = readBoundedFile(url, DuplicatesDetectionSessionStateFile::kMaximumSize);
    if (bytes.ok()) return std::move(*bytes);
    // Domain and code are compared together, since the same number may mean something else in
    // another domain. Any other read failure is reported as a missing file, not a damaged one.
    const bool tooLarge = bytes.error().domain() == kPropertyListErrorDomain &&
                          bytes.error().code() == static_cast<std::int64_t>(PropertyListError::tooLarge);
    return sessionStateFileError(tooLarge ? DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage
                                          : DuplicatesDetectionWorkflowError::sessionStorageMissing,
                                 bytes.error(), url, DuplicatesDetectionSessionStateFile::kReadJob);
}

}  // namespace

Result<void> DuplicatesDetectionSessionStateFile::write(const DuplicatesDetectionSessionStatePtr& state,
                                                         const PresentersStatePtr& presentersState, const std::filesystem::path& url) {
    archive::EncodeOptions options;
    // Without this, DetectingStatus::encode would return its error and a state could not be stored
    // during a scan. The live state keeps its scanning status; only the archive gets the
    // replacement.
    options.substitute = &DetectingStatus::archivingReplacement;
    auto bytes = archive::archive(std::make_shared<const DuplicatesDetectionSessionStateFile>(state, presentersState), options);
    // Encoding ends before the disk is touched, so a failure here leaves the stored file as it
    // was.
    if (!bytes.ok()) {
        return sessionStateFileError(DuplicatesDetectionWorkflowError::unableToStoreSessionStorage, bytes.error(), url, kWriteJob);
    }
    if (auto written = replaceSessionStateFileContents(url, *bytes); !written.ok()) {
        return sessionStateFileError(DuplicatesDetectionWorkflowError::unableToStoreSessionStorage, written.error(), url, kWriteJob);
    }
    return {};
}

Result<DuplicatesDetectionSessionStateFile> DuplicatesDetectionSessionStateFile::read(const std::filesystem::path& url) {
    auto bytes = readSessionStateFileBytes(url);
    // Already wrapped and logged by readSessionStateFileBytes; doing it again would log one
    // failure twice.
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    // Names the root's class only; the nested decode calls name the classes they accept
    // themselves.
    options.allowedClasses = {kArchiveClassName};
    options.limits.maxBytes = kMaximumSize;
    auto root = archive::unarchiveAs<DuplicatesDetectionSessionStateFile>(*bytes, options);
    if (!root.ok()) {
        return sessionStateFileError(DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage, root.error(), url, kReadJob);
    }
    // decode() passes null parts on without an error, so they are caught here. After a successful
    // read both pointers are set.
    if (!*root || !(*root)->state() || !(*root)->presentersState()) {
        return sessionStateFileError(DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage,
                                     archive::archiveError(archive::kMissingValue, "The state file lacks the state or the presenters state"),
                                     url, kReadJob);
    }
    // Copies the root, which is two shared pointers; the states themselves are not duplicated.
    return **root;
}

// The time is converted to UTC before the literal Z is added: for session.state, a `now` of
// 14:07:09 at UTC+2 gives a name ending in T120709Z.
Result<std::filesystem::path> DuplicatesDetectionSessionStateFile::setAsideDamaged(const std::filesystem::path& url, const QDateTime& now) {
    const auto stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
    return fs::setFileAside(url, url.filename().string() + ".damaged-" + stamp);
}

namespace {

// Lives in memory for the whole process, so notes do not survive a restart. `urls` is touched only
// with `mutex` held.
struct KeptDamagedStateFiles {
    std::mutex mutex;
    std::set<std::filesystem::path> urls;
};

KeptDamagedStateFiles& keptDamagedStateFiles() {
    static KeptDamagedStateFiles kept;
    return kept;
}

}  // namespace

// Noting a path twice leaves one note. Paths are compared as written, not resolved on disk, so the
// later take must use the same spelling.
void DuplicatesDetectionSessionStateFile::noteDamagedFileKept(const std::filesystem::path& url) {
    auto& kept = keptDamagedStateFiles();
    std::lock_guard lock(kept.mutex);
    kept.urls.insert(url);
}

// Testing and clearing are one step under the lock. After one note the first call erases one entry
// and returns true; the next erases none and returns false.
bool DuplicatesDetectionSessionStateFile::takeDamagedFileKept(const std::filesystem::path& url) {
    auto& kept = keptDamagedStateFiles();
    std::lock_guard lock(kept.mutex);
    return kept.urls.erase(url) > 0;
}

// The keys must stay the same as in decode(): after a change of either, files already stored would
// lack a part that read() demands.
Result<void> DuplicatesDetectionSessionStateFile::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kStateKey, state_);
    encoder.encodeObject(kPresentersStateKey, presentersState_);
    return {};
}

// An error in either part fails the whole root, which read() then reports as a file that cannot be
// restored.
Result<std::shared_ptr<DuplicatesDetectionSessionStateFile>> DuplicatesDetectionSessionStateFile::decode(archive::Decoder& decoder) {
    auto state = decoder.decodeObjectOf<DuplicatesDetectionSessionState>(kStateKey, {DuplicatesDetectionSessionState::kArchiveClassName});
    if (!state.ok()) return state.error();
    auto presentersState = decoder.decodeObjectOf<PresentersState>(kPresentersStateKey, {PresentersState::kArchiveClassName});
    if (!presentersState.ok()) return presentersState.error();
    return std::make_shared<DuplicatesDetectionSessionStateFile>(std::const_pointer_cast<DuplicatesDetectionSessionState>(*state),
                                                                 std::const_pointer_cast<PresentersState>(*presentersState));
}

// Covers the root together with the statuses and the session state inside it, so one call
// registers them all.
void DuplicatesDetectionSessionStateFile::registerArchiveClass(archive::ClassRegistry& registry) {
    registry.add<DuplicatesDetectionSessionStateFile>(kArchiveClassName);
    DuplicatesDetectionSessionStatus::registerArchiveClasses(registry);
    DuplicatesDetectionSessionState::registerArchiveClass(registry);
}

}  // namespace quorin
