// The manager removes locations from its own thread while the scan queue runs their scans.

#include <thread>

#include "DuplicatesMonitor/tests/ScanServiceTestSupport.h"

namespace quorin::scanservicetest {
namespace {

TEST_F(ScanServiceTest, CancelScanningFromAnotherThreadWhileScansRun) {
    for (int file = 0; file < 6; ++file) write("f" + std::to_string(file % 3) + "/" + std::to_string(file), "same");
    std::vector<dispatch::Future<void>> scans;
    for (int round = 0; round < 4; ++round) {
        scans.push_back(service->scan({location}, std::nullopt, true, true, DuplicatesMonitorScanService::Priority::userInitiated));
        std::thread manager([&] { service->cancelScanning({location}); });
        (void)service->isScanning();
        manager.join();
    }
    for (const auto& scanned : scans) {
        ASSERT_TRUE(finishes(scanned));
        // Cancelled, or finished before the cancellation came: never anything else.
        EXPECT_TRUE(scanned.result()->ok() || scanned.result()->error() == dispatch::cancellationError());
    }
    settle();
    EXPECT_TRUE(service->tasks(*location).empty());
    EXPECT_FALSE(service->isScanning());
}

}  // namespace
}  // namespace quorin::scanservicetest
