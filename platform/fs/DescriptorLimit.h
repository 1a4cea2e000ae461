#pragma once
// The process's file descriptor budget: the soft limit raised once at start, and opens that treat
// running out of descriptors (EMFILE, ENFILE) as back-pressure rather than as a property of the
// file being opened.
//
// A scan opens folders and files from many threads at once and keeps a bounded number of folders
// open besides; a moment at the limit passes as soon as another thread closes what it read.

#include <functional>

namespace quorin::fs {

// Raises the soft limit on open descriptors to the hard limit (systemd's usual soft limit of 1,024
// is far below its hard one). Returns the soft limit in force afterwards.
long raiseDescriptorLimit();

// Calls `open` until it gives a descriptor or fails with another error than EMFILE or ENFILE. After
// such a failure `release` (when given) closes descriptors kept for reuse, and the next try waits
// a little longer, up to a few seconds in all; past that the last failure stands. -1 with errno
// set when it fails.
int openWithinDescriptorLimit(const std::function<int()>& open, const std::function<void()>& release = {});

}  // namespace quorin::fs
