/*
 * Checks how userError turns a type with a domain, a code and optional user-facing texts into an
 * Error. ExportError stands for such a type, and its raw value picks the case: 0 has no info, 1
 * has title and suggestion, 2 adds recovery options and a userInfo entry.
 */
#include "SpecificTools/Sources/UserErrorType.h"

#include <gtest/gtest.h>

namespace {

struct ExportError {
    int raw;
    std::string domain() const { return "PreferencesWorkflow.PreferencesWorkflowError"; }
    std::int64_t code() const { return raw; }
    std::optional<quorin::UserErrorInfo> userErrorInfo() const {
        // Without info there is no error to show, so userError returns an empty optional for this
        // value.
        if (raw == 0) return std::nullopt;
        quorin::UserErrorInfo info{"Export failed", "Try another folder", {}, {}};
        if (raw == 2) {
            info.recoveryOptions = {"OK", "Retry"};
            // Uses the key that the title would fill, to show that an explicit userInfo entry wins
            // over "Export failed".
            info.userInfo[quorin::Error::kLocalizedDescriptionKey] = std::string("Overridden");
        }
        return info;
    }
};

}  // namespace

TEST(UserErrorTypeTests, BuildsTheErrorFromTheInfo) {
    EXPECT_FALSE(quorin::userError(ExportError{0}).has_value());

    const auto plain = quorin::userError(ExportError{1});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->domain(), "PreferencesWorkflow.PreferencesWorkflowError");
    EXPECT_EQ(plain->code(), 1);
    EXPECT_EQ(plain->description(), "Export failed");
    EXPECT_EQ(plain->infoString(quorin::Error::kLocalizedRecoverySuggestionKey), "Try another folder");
    EXPECT_EQ(plain->info(quorin::Error::kLocalizedRecoveryOptionsKey), nullptr);  // absent, not empty

    const auto full = quorin::userError(ExportError{2});
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->description(), "Overridden");
    const auto* options = full->info(quorin::Error::kLocalizedRecoveryOptionsKey);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(std::get<std::vector<std::string>>(*options), (std::vector<std::string>{"OK", "Retry"}));
}
