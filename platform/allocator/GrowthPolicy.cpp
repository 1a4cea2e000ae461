#include "platform/allocator/GrowthPolicy.h"

#include <malloc.h>

#include <string>

namespace quorin::allocator {

// Without a pad a worker thread's arena grows its heap one mprotect call per page it fills, and
// every such call takes the process's address-space lock that the page faults of all other threads
// need too: writing a results store of 50,000 copies made 112,000 of them, a scan of 100,000 files
// 62,000 (and trimming gave pages back only to fault them in again). A pad of the heap's whole
// size brings both to about a hundred calls; peak resident memory grew by less than 1%
// (2,297 to 2,317 MiB writing 200,000 copies). A quarter of that pad still left 80,000 calls: a
// heap fills past any smaller pad and then grows a page at a time again.
//
// Setting the pad also fixes glibc's mmap threshold at its initial 128 KiB instead of letting it
// follow the largest block freed; the heavy paths map a few hundred blocks either way.
Result<void> adoptHeapGrowthPolicy() {
    if (mallopt(M_TOP_PAD, static_cast<int>(kHeapTopPad)) != 1) {
        return Error(kAllocatorErrorDomain, M_TOP_PAD,
                     "the allocator refused a heap top pad of " + std::to_string(kHeapTopPad) + " bytes");
    }
    return {};
}

}  // namespace quorin::allocator
