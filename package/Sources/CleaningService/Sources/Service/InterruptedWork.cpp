/*
 * Turns the record of a running clean or put back into a small text file beside the store, and
 * back again. The text opens with the kind and the clean ID, goes on with one line per archived
 * object and closes with a line that shows it is complete. Writing builds the text first, so an
 * archive that fails leaves the folder untouched, and then goes through a partial file, a sync, a
 * rename and a sync of the folder. Reading answers none when the mark cannot be opened, decoded or
 * found complete, and does not tell these cases apart.
 */
#include "CleaningService/Sources/Service/InterruptedWork.h"

#include <fcntl.h>

#include <cerrno>
#include <sstream>

#include "platform/archive/Archive.h"
#include "platform/fs/Trash.h"

namespace quorin {

namespace {

constexpr const char* kMarkSuffix = ".running";
// A mark is a few archives; anything longer is not one.
constexpr std::uint64_t kLongestMark = 4 * 1024 * 1024;

// Archive bytes are binary, while parsedMark reads the mark by lines and words. The encoded text
// must hold no whitespace, or the value would be cut short there.
Result<std::string> encodedArchive(const archive::CodablePtr& object) {
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    return fs::Trash::encodePath(std::string(bytes->begin(), bytes->end()));
}

// Null stands both for text that does not decode and for an archive that does not unarchive as T.
// Just the one class named is allowed, so the caller's key decides what may be built from the
// file.
template <typename T>
std::shared_ptr<const T> decodedArchive(const std::string& text, const char* className) {
    const auto bytes = fs::Trash::decodePath(text);
    if (!bytes) return nullptr;
    archive::DecodeOptions options;
    options.allowedClasses = {className};
    auto decoded = archive::unarchiveAs<T>(archive::Bytes(bytes->begin(), bytes->end()), options);
    return decoded.ok() ? *decoded : nullptr;
}

// A clean with ID 42, rules and one location gives four lines: "clean 42", "rules ...", "location
// ..." and "end". The first archive that fails returns its error instead of a shorter text.
Result<std::string> markText(const InterruptedWork& work) {
    std::string text = work.kind == InterruptedWork::Kind::clean ? "clean " : "putback ";
    text += std::to_string(work.cleanID) + "\n";
    const auto add = [&text](const char* key, const archive::CodablePtr& object) -> Result<void> {
        auto encoded = encodedArchive(object);
        if (!encoded.ok()) return encoded.error();
        text += std::string(key) + " " + *encoded + "\n";
        return {};
    };
    if (work.rules) {
        if (auto added = add("rules", work.rules); !added.ok()) return added.error();
    }
    for (const auto& location : work.scanLocations) {
        if (auto added = add("location", location); !added.ok()) return added.error();
    }
    // The last line of a mark written whole.
    return text + "end\n";
}

// Lines with an unknown key are passed over, but a rules or location value that does not decode
// rejects the mark, so a caller never reconciles with part of them silently dropped.
std::optional<InterruptedWork> parsedMark(const std::string& text) {
    InterruptedWork work;
    bool kindRead = false;
    bool whole = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string key, value;
        in >> key;
        if (key == "clean" || key == "putback") {
            work.kind = key == "clean" ? InterruptedWork::Kind::clean : InterruptedWork::Kind::putBack;
            if (!(in >> work.cleanID)) return std::nullopt;
            kindRead = true;
        } else if (key == "rules" && (in >> value)) {
            work.rules = decodedArchive<CleaningRules>(value, CleaningRules::kArchiveClassName);
            if (!work.rules) return std::nullopt;
        } else if (key == "location" && (in >> value)) {
            auto location = decodedArchive<ScanLocation>(value, ScanLocation::kArchiveClassName);
            if (!location) return std::nullopt;
            work.scanLocations.push_back(std::move(location));
        } else if (key == "end") {
            whole = true;
        }
    }
    // A text cut off after "clean 42" has its kind but no end line, and is refused.
    if (!kindRead || !whole) return std::nullopt;
    return work;
}

}  // namespace

std::filesystem::path interruptedWorkMarkBeside(const std::filesystem::path& storeFile) {
    // Appended to the full name, extension included: "results.db" gives "results.db.running" in
    // the same folder.
    return std::filesystem::path(storeFile.native() + kMarkSuffix);
}

Result<void> markInterruptibleWork(const fs::FileOps& ops, const std::filesystem::path& storeFile, const InterruptedWork& work) {
    const auto mark = interruptedWorkMarkBeside(storeFile);
    const auto text = markText(work);
    if (!text.ok()) return text.error();
    auto folder = ops.openFolder(mark.parent_path());
    if (!folder.ok()) return folder.error();
    const auto& calls = *ops.calls();
    const std::string partial = fs::randomName(fs::kPartialNamePrefix);
    // O_EXCL makes the call fail if the random name is already taken, so no existing file is
    // overwritten.
    const int fd = calls.createat(folder->get(), partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fs::fileCallError(errno, mark.parent_path() / partial);
    Result<void> written;
    {
        fs::Descriptor file(fd, ops.calls());
        // A write may take less than it was given: of 100 bytes, 60 may go first and 40 on the
        // next turn. A write of 0 bytes counts as EIO, or the loop would never end.
        for (std::size_t done = 0; written.ok() && done < text->size();) {
            const long n = calls.write(fd, text->data() + done, text->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) written = fs::fileCallError(n < 0 ? errno : EIO, mark);
            else done += static_cast<std::size_t>(n);
        }
        // Synced before the rename, so the final name cannot come to stand for contents that never
        // reached the disk.
        if (written.ok() && calls.fsync(fd) != 0) written = fs::fileCallError(errno, mark);
    }
    // Over the mark of a run before, which the new run takes up.
    if (written.ok() && calls.renameat2(folder->get(), partial.c_str(), folder->get(), mark.filename().c_str(), 0) != 0) {
        written = fs::fileCallError(errno, mark);
    }
    // Up to the rename the earlier mark is untouched, so a failure costs only the partial file.
    if (!written.ok()) {
        (void)ops.unlinkFile(folder->get(), partial);
        return written;
    }
    // The rename itself lasts through a crash only once the folder is synced, so this result is
    // the caller's answer.
    return ops.syncFolder(folder->get());
}

void clearInterruptibleWork(const fs::FileOps& ops, const std::filesystem::path& storeFile) {
    const auto mark = interruptedWorkMarkBeside(storeFile);
    auto folder = ops.openFolder(mark.parent_path());
    // Not synced: a mark that comes back after a crash only makes the next launch reconcile a
    // store that already agrees with its files.
    if (folder.ok()) (void)ops.unlinkFile(folder->get(), mark.filename().native());
}

std::optional<InterruptedWork> readInterruptedWork(const fs::FileOps& ops, const std::filesystem::path& storeFile) {
    const auto mark = interruptedWorkMarkBeside(storeFile);
    auto folder = ops.openFolder(mark.parent_path());
    if (!folder.ok()) return std::nullopt;
    auto file = ops.openChildForReading(folder->get(), mark.filename().native());
    if (!file.ok()) return std::nullopt;
    auto facts = ops.statOpen(file->get());
    // Checked on the open file and before the buffer is allocated, so the size tested is that of
    // the file being read.
    if (!facts.ok() || facts->kind != fs::EntryKind::regular || facts->size > kLongestMark) return std::nullopt;
    std::string text(facts->size, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long n = ops.calls()->read(file->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A file that ends early or fails to read leaves a shorter text, which parsedMark refuses
        // for want of its end line.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return parsedMark(text);
}

}  // namespace quorin
