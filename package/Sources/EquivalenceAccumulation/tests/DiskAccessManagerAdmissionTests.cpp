/*
 * Checks that a session for reading a file holds the file's disk, and its location access if it
 * has one, for as long as the session object lives. The fixture runs a real DiskAccessManager over
 * fakes with one rotational disk at /hdd. The tests open a session in an inner block and read the
 * counts inside and after it, since leaving the block is what ends the session.
 */
#include <gtest/gtest.h>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"

namespace quorin {
namespace {

class DiskAccessManagerAdmissionTests : public ::testing::Test {
protected:
    DiskAccessManagerAdmissionTests() {
        provider_->set({QNDiskInfo("hdd", {"/hdd"}, QNDiskKindRotational)});
        DiskAccessManager::Environment environment;
        environment.diskInfoProvider = provider_;
        environment.timers = doubles::systemTimers();
        environment.secureScopedAccess = access_;
        // An error the manager reports in the background fails the running test.
        environment.reportError = [](const Error& error) { ADD_FAILURE() << describe(error); };
        // With the update at start turned off, the disks are read at one known point, the explicit
        // call below.
        environment.updateDisksAtStart = false;
        manager_ = std::make_unique<DiskAccessManager>(std::move(environment));
        manager_->updateDisks();
    }

    // An unknown disk counts as 0 holders too, so only the value 1 shows that the disk was found.
    std::size_t holders() const { return manager_->load("hdd").value_or(DiskAccessManager::DiskLoad{}).holders; }

    // Shared with the manager's environment, so a test can change the disks or refuse access after
    // construction.
    std::shared_ptr<doubles::FakeDiskInfoProvider> provider_ = std::make_shared<doubles::FakeDiskInfoProvider>();
    std::shared_ptr<doubles::CountingSecureScopedAccess> access_ = std::make_shared<doubles::CountingSecureScopedAccess>();
    std::unique_ptr<DiskAccessManager> manager_;
};

TEST_F(DiskAccessManagerAdmissionTests, ASessionHoldsTheFilesDiskUntilItEnds) {
    DiskAccessManagerAdmission admission(*manager_);
    {
        const auto session = admission.beginManagedAccessing(FileUrl(std::filesystem::path("/hdd/a.jpg")), "read");
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(holders(), 1u);
        // A bare path carries no location access to hold.
        EXPECT_EQ(access_->begun(), 0);
    }
    EXPECT_EQ(holders(), 0u);
}

TEST_F(DiskAccessManagerAdmissionTests, ALocationsAccessIsHeldAndARefusalIsNoSession) {
    DiskAccessManagerAdmission admission(*manager_);
    const FileUrl file(std::filesystem::path("/hdd/scan/a.jpg"));
    file.setSecureAccessURL(FileUrl(std::filesystem::path("/hdd/scan"), true));
    {
        const auto session = admission.beginManagedAccessing(file, "read");
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(access_->open(), 1);
    }
    EXPECT_EQ(access_->open(), 0);

    access_->setRefuse(true);
    EXPECT_EQ(admission.beginManagedAccessing(file, "read"), nullptr);
    // A refused access may not leave the disk held.
    EXPECT_EQ(holders(), 0u);
    // A file on no known volume gets no session either.
    provider_->set({});
    // The change of disks takes effect for the manager through this call.
    manager_->updateDisks();
    EXPECT_EQ(admission.beginManagedAccessing(FileUrl(std::filesystem::path("/nowhere/a.jpg")), "read"), nullptr);
}

}  // namespace
}  // namespace quorin
