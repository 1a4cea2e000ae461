/*
 * Compares two entries by a recursive descent that works from open folder descriptors and single
 * names instead of whole paths. Both parent folders are opened first, then sameEntryIn stats the
 * two names, picks a comparison by kind and, for folders, is called again for each shared name, so
 * a descent keeps two folders open per level. Three outcomes stay apart: true, false for a
 * difference, and an error when something could not be opened or read.
 */
#include "CleaningService/Sources/Performers/EntryContentComparison.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quorin {

namespace {

constexpr std::size_t kComparedChunk = 1 << 20;

// Fills `buffer` as far as the file goes from `offset`; gives how many bytes it holds.
Result<std::size_t> readChunk(const fs::SystemCalls& calls, int fd, std::vector<char>& buffer) {
    // A single read may give less than was asked, so reading goes on until the buffer is full or
    // the file ends. sameFileBytes relies on this: a count below the buffer's size means the end
    // of the file.
    std::size_t got = 0;
    while (got < buffer.size()) {
        const long n = calls.read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fs::fileCallError(errno, ".");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Result<bool> sameFileBytes(const fs::FileOps& ops, int firstDir, const std::string& first, int secondDir, const std::string& second) {
    auto a = ops.openChildForReading(firstDir, first);
    if (!a.ok()) return a.error();
    auto b = ops.openChildForReading(secondDir, second);
    if (!b.ok()) return b.error();
    std::vector<char> left(kComparedChunk), right(kComparedChunk);
    for (;;) {
        auto gotLeft = readChunk(*ops.calls(), a->get(), left);
        if (!gotLeft.ok()) return gotLeft.error();
        auto gotRight = readChunk(*ops.calls(), b->get(), right);
        if (!gotRight.ok()) return gotRight.error();
        // The counts are compared first, so memcmp looks only at bytes both reads filled. Two
        // equal files of exactly 1 MiB take a second round in which both counts are 0, which ends
        // with true.
        if (*gotLeft != *gotRight || std::memcmp(left.data(), right.data(), *gotLeft) != 0) return false;
        if (*gotLeft < kComparedChunk) return true;
    }
}

Result<bool> sameLinkTarget(const fs::FileOps& ops, int firstDir, const std::string& first, int secondDir, const std::string& second) {
    std::vector<char> a(4096), b(4096);
    const long lengthA = ops.calls()->readlinkat(firstDir, first.c_str(), a.data(), a.size());
    if (lengthA < 0) return fs::fileCallError(errno, first);
    const long lengthB = ops.calls()->readlinkat(secondDir, second.c_str(), b.data(), b.size());
    if (lengthB < 0) return fs::fileCallError(errno, second);
    // readlinkat puts no terminating null after the target, so the returned lengths bound the
    // comparison.
    return lengthA == lengthB && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(lengthA)) == 0;
}

// Declared ahead because it and sameFolderContent call each other.
Result<bool> sameEntryIn(const fs::FileOps& ops, int firstDir, const std::string& first, int secondDir, const std::string& second);

Result<bool> sameFolderContent(const fs::FileOps& ops, int firstDir, const std::string& first, int secondDir, const std::string& second) {
    auto a = ops.openChildFolder(firstDir, first);
    if (!a.ok()) return a.error();
    auto b = ops.openChildFolder(secondDir, second);
    if (!b.ok()) return b.error();
    auto namesA = fs::listNames(*ops.calls(), a->get());
    if (!namesA.ok()) return namesA.error();
    auto namesB = fs::listNames(*ops.calls(), b->get());
    if (!namesB.ok()) return namesB.error();
    // A folder lists its names in no set order, so both lists are sorted before they are compared.
    // Once they are equal, one list serves for both folders.
    std::sort(namesA->begin(), namesA->end());
    std::sort(namesB->begin(), namesB->end());
    if (*namesA != *namesB) return false;
    for (const auto& name : *namesA) {
        auto same = sameEntryIn(ops, a->get(), name, b->get(), name);
        // The first difference or error ends the descent and is passed up as it is.
        if (!same.ok() || !*same) return same;
    }
    return true;
}

Result<bool> sameEntryIn(const fs::FileOps& ops, int firstDir, const std::string& first, int secondDir, const std::string& second) {
    auto a = ops.stat(firstDir, first);
    if (!a.ok()) return a.error();
    auto b = ops.stat(secondDir, second);
    if (!b.ok()) return b.error();
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case fs::EntryKind::regular:
        if (a->size != b->size) return false;
        return sameFileBytes(ops, firstDir, first, secondDir, second);
    case fs::EntryKind::symbolicLink: return sameLinkTarget(ops, firstDir, first, secondDir, second);
    case fs::EntryKind::directory: return sameFolderContent(ops, firstDir, first, secondDir, second);
    default: return false;
    }
}

}  // namespace

Result<bool> sameEntryContent(const fs::FileOps& ops, const std::filesystem::path& first, const std::filesystem::path& second) {
    auto firstFolder = ops.openFolder(first.parent_path());
    if (!firstFolder.ok()) return firstFolder.error();
    auto secondFolder = ops.openFolder(second.parent_path());
    if (!secondFolder.ok()) return secondFolder.error();
    return sameEntryIn(ops, firstFolder->get(), first.filename().native(), secondFolder->get(), second.filename().native());
}

}  // namespace quorin
