#pragma once
// The kill tests and their child program talk in lines over pipes. A line is read a byte at a time:
// a buffered reader would take bytes meant for a run forked after it.

#include <unistd.h>

#include <string>

namespace quorin::cleaningchild {

// The next line from `fd` without its end; false when the writer is gone.
inline bool readLineFrom(int fd, std::string& line) {
    line.clear();
    char byte;
    while (::read(fd, &byte, 1) == 1) {
        if (byte == '\n') return true;
        line += byte;
    }
    return false;
}

}  // namespace quorin::cleaningchild
