/*
 * Turns the texts of a UserErrorInfo into the user info of an Error that has the caller's domain
 * and code.
 */
#include "SpecificTools/Sources/UserErrorType.h"

namespace quorin {

Error UserErrorInfo::error(const std::string& domain, std::int64_t code) const {
    Error result(domain, code);
    result.setInfo(Error::kLocalizedDescriptionKey, errorDescription);
    result.setInfo(Error::kLocalizedRecoverySuggestionKey, recoverySuggestion);
    if (!recoveryOptions.empty()) {
        result.setInfo(Error::kLocalizedRecoveryOptionsKey, recoveryOptions);
    }
    // Comes last, because these entries must be able to overwrite the standard ones.
    for (const auto& [key, value] : userInfo) {
        result.setInfo(key, value);
    }
    return result;
}

}  // namespace quorin
