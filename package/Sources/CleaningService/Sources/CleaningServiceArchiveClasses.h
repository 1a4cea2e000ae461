#pragma once
// Registers what the cleaning service archives (sessions, notes, actions, policies, the archived
// error) with the shared class registry, together with what they hold from below (the file model's
// and the results store's classes); admits the session class as the payload of "CleaningSession"
// raw-data records; and makes the differences of a stored group read a copy's note through this
// module, so that a copy replaced by a hard link is known as such. Runs once per process; later
// calls return at once.

namespace quorin {

void registerCleaningServiceArchiveClasses();

}  // namespace quorin
