#include "platform/allocator/FreedPages.h"

#include <malloc.h>

namespace quorin::allocator {

bool returnFreedPages() { return ::malloc_trim(0) == 1; }

}  // namespace quorin::allocator
