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

// Scans end on the scan queue while the manager cancels from its thread and this thread starts
// more: the notices still come one at a time and each starts from the value the one before left.
TEST_F(ScanServiceTest, IsScanningNoticesFromSeveralThreadsFormOneSequence) {
    for (int file = 0; file < 4; ++file) write("f" + std::to_string(file % 2) + "/" + std::to_string(file), "same");
    ScanningNotices notices(*service, *queue, std::chrono::milliseconds(1));
    std::vector<dispatch::Future<void>> scans;
    for (int round = 0; round < 6; ++round) {
        scans.push_back(service->scan({location}, std::nullopt, true, true, DuplicatesMonitorScanService::Priority::userInitiated));
        std::thread manager([&] { service->cancelScanning({location}); });
        if (round % 2 == 0) service->pauseScanning();
        service->resumeScanning();
        manager.join();
    }
    for (const auto& scanned : scans) ASSERT_TRUE(finishes(scanned));
    settle();
    {
        // One flip each way for certain, whatever the rounds above announced.
        QueueGate gate(*queue);
        (void)service->scan({location}, std::nullopt, true, true, DuplicatesMonitorScanService::Priority::userInitiated);
        service->stopScanning();
    }
    settle();
    const auto received = notices.take();
    EXPECT_FALSE(notices.overlapped());
    ASSERT_GE(received.size(), 2u);
    std::optional<bool> value = false;
    for (const auto& notice : received) {
        EXPECT_EQ(notice.oldValue, value);
        EXPECT_NE(notice.newValue, notice.oldValue);
        value = notice.newValue;
    }
    EXPECT_EQ(value, std::optional<bool>(false));
    EXPECT_FALSE(service->isScanning());
}

}  // namespace
}  // namespace quorin::scanservicetest
