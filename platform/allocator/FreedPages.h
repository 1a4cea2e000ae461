#pragma once
// Giving the pages of freed heap blocks back to the system at a stage's end.
//
// The C library's allocator keeps what a thread frees in that thread's arena, resident, for that
// arena's next blocks: a stage that frees most of what it made (a scan's accumulators once their
// groups are out) leaves it resident while the next stage allocates on other threads, in other
// arenas. Guarantees: every arena's free blocks no longer hold whole pages, and its top keeps no
// pad. Does not: move a live block, or apply under a sanitizer's allocator (there it does nothing).
// Costs a walk of every arena's free blocks under that arena's lock and a system call per free
// run of pages, while threads allocating in that arena wait: once per stage, by the thread that
// ended the stage or freed its memory, never per block or on a timer.

namespace quorin::allocator {

// True when some memory went back to the system.
bool returnFreedPages();

}  // namespace quorin::allocator
