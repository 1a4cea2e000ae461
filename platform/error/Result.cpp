/*
 * Ends the process with a message on stderr when a Result is misread.
 */
#include "platform/error/Result.h"

#include <cstdio>

namespace quorin::detail {

void resultMisuse(const char* what) {
    std::fprintf(stderr, "Result misuse: %s\n", what);
    std::abort();
}

}  // namespace quorin::detail
