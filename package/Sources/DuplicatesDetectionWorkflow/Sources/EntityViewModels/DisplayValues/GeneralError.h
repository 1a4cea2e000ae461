#pragma once
// The errors of the workflow's background display work, "DuplicatesDetectionWorkflow.GeneralError".
// They are never shown: a display value that fails keeps its in-progress answer.

#include <cstdint>

#include "platform/error/Error.h"

namespace quorin {

struct GeneralError {
    static constexpr const char* kDomain = "DuplicatesDetectionWorkflow.GeneralError";
    enum Code : std::int64_t { invalidArgument = 0 };

    static Error make(Code code);
};

}  // namespace quorin
