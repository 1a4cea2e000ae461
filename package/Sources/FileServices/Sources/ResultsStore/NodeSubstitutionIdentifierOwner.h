#pragma once
// Whether a stored copy was replaced, in a cleaning, by a hard link to another copy of its group:
// the identifier of that copy, or none. The differences detection treats the two as sharing
// storage.
//
// A stored copy answers through its cleaning note: the note adopts this interface (the cleaning
// service's succeeded note names the copy a hard-link action replaced it with). The note is read
// with the reader the cleaning service registers, since the notes' classes live above this module;
// without one, the note already cached on the copy is read. A copy without such a note answers none.
//
// The registered reader is process-wide; setting and reading it are thread-safe. It is called on
// the copy's context queue.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/archive/Archive.h"

namespace quorin {

class QNDuplicate;

class NodeSubstitutionIdentifierOwner {
public:
    virtual ~NodeSubstitutionIdentifierOwner() = default;
    virtual std::optional<std::int64_t> substitutionIdentifier() const = 0;
};

using CleaningNoteReader = std::function<archive::CodablePtr(QNDuplicate&)>;
void setCleaningNoteReader(CleaningNoteReader reader);
std::optional<std::int64_t> substitutionIdentifierOf(QNDuplicate& duplicate);

}  // namespace quorin
