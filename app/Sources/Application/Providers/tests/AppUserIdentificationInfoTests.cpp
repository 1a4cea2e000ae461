/*
 * Checks that the client identifier is computed once and afterwards comes from the mixed
 * preferences, by reading it on two pretended machines that share one set of preferences.
 */
#include "app/Sources/Application/Providers/AppUserIdentificationInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

// The file is named after the machine identifier, so two machines can lie in one folder; the
// second source is fixed, which leaves the file as the only difference between them.
std::shared_ptr<UserIdentificator> identificatorOfMachine(const std::filesystem::path& folder, const std::string& machineId) {
    const auto file = folder / (machineId + ".machine-id");
    std::ofstream(file) << machineId << "\n";
    return std::make_shared<UserIdentificator>(
        UserIdentificator::Sources{file, [] { return std::optional<std::string>("tester"); }, nullptr});
}

}  // namespace

TEST(AppUserIdentificationInfoTests, TheFirstReadStoresTheIdentifierAndLaterReadsKeepItWhateverTheMachineSays) {
    xdg::TemporaryFolder folder("identification");
    const auto mixed = MixedPreferences::make();
    ASSERT_FALSE(mixed->uniqueClientIdentifier().has_value());

    const AppUserIdentificationInfo first(mixed, identificatorOfMachine(folder.path(), "00112233445566778899aabbccddeeff"));
    const auto computed = first.uniqueClientIdentifier();
    EXPECT_FALSE(computed.empty());
    EXPECT_EQ(mixed->uniqueClientIdentifier(), computed) << "stored on the first read";

    const auto another = identificatorOfMachine(folder.path(), "ffeeddccbbaa99887766554433221100");
    // Without this check the expectations below would prove nothing: two machines that compute the
    // same identifier would pass even if the stored one were ignored.
    ASSERT_NE(UserIdentificationInfo(another, true).uniqueClientIdentifier(), computed) << "the other machine computes another";
    const AppUserIdentificationInfo later(mixed, another);
    EXPECT_EQ(later.uniqueClientIdentifier(), computed);
    EXPECT_EQ(mixed->uniqueClientIdentifier(), computed);
}
