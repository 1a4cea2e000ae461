/*
 * Builds the error for a code; a value outside the enumeration still gets a generic message.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/GeneralError.h"

namespace quorin {

Error GeneralError::make(Code code) {
    switch (code) {
        case invalidArgument:
            return Error(kDomain, code, "Invalid argument.");
    }
    return Error(kDomain, code, "Unknown error.");
}

}  // namespace quorin
