#pragma once
// Receives every error written to an error entry, after the entry is written.

#include "platform/error/Error.h"

namespace quorin {

class ErrorLogging {
public:
    virtual ~ErrorLogging() = default;
    virtual void logError(const Error& error) = 0;
};

}  // namespace quorin
