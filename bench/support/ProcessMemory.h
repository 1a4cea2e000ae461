#pragma once
// What the process holds at one moment, as its allocator (the C library's; the address sanitizer's
// in such a build) and the kernel count it: how far resident memory runs ahead of the heap in use,
// and in which kind of pages.
//
// Reading the allocator's figures locks each of its arenas in turn and walks their free lists
// (milliseconds for a large heap): meant for a few moments of a run, not for a loop.

#include <cstddef>
#include <string>

#include "platform/error/Result.h"

namespace quorin::bench {

struct MemoryFigures {
    std::size_t heapInUse = 0;           // allocated blocks, blocks mapped on their own included
    std::size_t heapFree = 0;            // free blocks the allocator keeps in its heaps, resident or not
    std::size_t resident = 0;            // the whole resident set
    std::size_t residentAnonymous = 0;   // the heaps, thread stacks and other private mappings
    std::size_t residentFiles = 0;       // pages of mapped files: the program and its libraries
    std::size_t residentHugePages = 0;   // the part of the anonymous memory in transparent huge pages
    std::size_t peakResident = 0;        // the highest resident total since the process started
};

// Fails (a POSIX error) when /proc/self cannot be read, or names the line it could not find.
Result<MemoryFigures> currentMemoryFigures();

// Lets peakResident count from now on (the kernel's high-water mark set back to the resident set);
// fails where the kernel does not allow it.
Result<void> resetPeakResident();

// `bytes` in MiB.
double mebibytes(std::size_t bytes);

// "heap in use 12.3 MiB (free 4.5), resident 20.1 MiB: anonymous 17.0 (huge pages 16.0), files 3.1; peak 21.0 MiB"
std::string describe(const MemoryFigures& figures);

}  // namespace quorin::bench
