#include "platform/allocator/FreedPages.h"

#include <malloc.h>

namespace quorin::allocator {

bool returnFreedPages() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's allocator owns the heap; the C library's trim would walk arenas it never
    // filled while the sanitizer's threads may be setting them up, and has crashed doing so.
    return false;
#else
    return ::malloc_trim(0) == 1;
#endif
}

}  // namespace quorin::allocator
