/*
 * Packs a clean's outcome with the length and hash of its archived note into a record of fixed
 * size, and reads it back. The overload taking the archive compares lengths, then hashes and hands
 * over to the overload taking a hash, which makes the remaining checks. Writer and readers share
 * the same fixed offsets.
 */
#include "FileModel/Sources/CoreData/CleaningNoteFacts.h"

#include "FileModel/Sources/CoreData/LittleEndianWords.h"
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"

namespace quorin {

namespace {

constexpr std::uint8_t kLayout = 1;
// 1 + 1 + 8 + 8 bytes.
constexpr std::size_t kStoredSize = 18;

// Relies on the outcomes being numbered without gaps from 1 to 3, so 0 and 4 are refused before
// the cast to the enum.
bool isOutcome(std::uint8_t value) {
    return value >= static_cast<std::uint8_t>(CleaningNoteOutcome::cleaned) &&
           value <= static_cast<std::uint8_t>(CleaningNoteOutcome::failedToRevert);
}

}  // namespace

objectstore::Bytes storedCleaningNoteFacts(CleaningNoteOutcome outcome, std::span<const std::uint8_t> archivedNote) {
    objectstore::Bytes stored(kStoredSize);
    stored[0] = kLayout;
    stored[1] = static_cast<std::uint8_t>(outcome);
    storeLittleEndian(&stored[2], static_cast<std::uint64_t>(archivedNote.size()));
    storeLittleEndian(&stored[10], hashOfArchive(archivedNote));
    return stored;
}

std::optional<CleaningNoteOutcome> readStoredCleaningNoteFacts(std::span<const std::uint8_t> stored,
                                                               std::span<const std::uint8_t> archivedNote) {
    // Facts of other bytes describe another note: the length rules most out without hashing.
    if (stored.size() == kStoredSize && loadLittleEndian<std::uint64_t>(&stored[2]) != archivedNote.size()) return std::nullopt;
    // A record of the wrong size skips the length test above and is refused here.
    return readStoredCleaningNoteFacts(stored, hashOfArchive(archivedNote));
}

std::optional<CleaningNoteOutcome> readStoredCleaningNoteFacts(std::span<const std::uint8_t> stored, std::uint64_t archiveHash) {
    // The size is tested first because the reads after it index into the record.
    if (stored.size() != kStoredSize || stored[0] != kLayout || !isOutcome(stored[1])) return std::nullopt;
    if (loadLittleEndian<std::uint64_t>(&stored[10]) != archiveHash) return std::nullopt;
    return static_cast<CleaningNoteOutcome>(stored[1]);
}

}  // namespace quorin
