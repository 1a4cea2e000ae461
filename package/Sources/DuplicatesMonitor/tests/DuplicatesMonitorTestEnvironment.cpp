// Before any test of this module runs, every folder the shared logger and the other process-wide
// services write to is pointed below a private temporary root, never the real home folder.
#include <gtest/gtest.h>

#include <memory>

#include "SpecificTools/tests/ApplicationTestRoot.h"

namespace {

class DuplicatesMonitorTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { root_ = std::make_unique<quorin::testing::ApplicationTestRoot>("duplicatesmonitor"); }

private:
    // Kept until the process ends: the shared logger may still write below it.
    std::unique_ptr<quorin::testing::ApplicationTestRoot> root_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DuplicatesMonitorTestEnvironment);

}  // namespace
