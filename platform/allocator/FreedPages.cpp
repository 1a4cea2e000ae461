#include "platform/allocator/FreedPages.h"

#include "platform/toolchain/Sanitizers.h"

#include <malloc.h>

namespace quorin::allocator {

bool returnFreedPages() {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
    // The sanitizer's allocator owns the heap; the C library's trim would walk arenas it never
    // filled while the sanitizer's threads may be setting them up, and has crashed doing so.
    return false;
#else
    return ::malloc_trim(0) == 1;
#endif
}

}  // namespace quorin::allocator
