#pragma once
// What the result counts read of a copy's cleaning note (did the clean succeed, and did a put back
// of it fail), kept beside the archived note in the copy's "cleaningNoteFacts", so that counting
// the outcome of a clean over a large store reads a few bytes per copy instead of decoding every
// note with its actions and its session.
//
// The stored form is tied to the exact archive it was made with: it records the archive's length
// and its hash (hashOfArchive, NodeCountingFacts.h), and reads back only against those very bytes.
// Facts that meet other bytes (a note written by a path that did not write them, a store written
// before they existed) or damaged facts read as none, and the reader decodes the note instead. The
// writer vouches that the archive decodes to a note of the outcome it stores: it stores the
// outcome of the note those bytes decoded to, and writes no facts for bytes that do not decode.
// Should a later version decode some stored note otherwise, the layout number changes with it.
//
// Layout, integers little-endian: [0] layout 1, [1] outcome, [2..10) archive length, [10..18)
// archive hash. Reading costs one pass over the archive (the hash) and no allocation.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/objectstore/Value.h"

namespace quorin {

// The copy's attribute that holds them (binary).
inline constexpr const char* kCleaningNoteFactsKey = "cleaningNoteFacts";

enum class CleaningNoteOutcome : std::uint8_t {
    cleaned = 1,          // a successful clean
    failedToClean = 2,    // an unsuccessful clean
    failedToRevert = 3,   // a successful clean whose put back then failed
};

// The stored form of `outcome` for the note archived as `archivedNote`.
objectstore::Bytes storedCleaningNoteFacts(CleaningNoteOutcome outcome, std::span<const std::uint8_t> archivedNote);
// The outcome `stored` holds when it was made with `archivedNote`; none otherwise.
std::optional<CleaningNoteOutcome> readStoredCleaningNoteFacts(std::span<const std::uint8_t> stored,
                                                               std::span<const std::uint8_t> archivedNote);
// The same for a note known by the hash of its archive (hashOfArchive, which covers its length)
// alone: for a reader that holds the hash its store made of the archive, and not the archive.
std::optional<CleaningNoteOutcome> readStoredCleaningNoteFacts(std::span<const std::uint8_t> stored, std::uint64_t archiveHash);

}  // namespace quorin
