// Before any test of this module runs, every folder the shared logger and the other process-wide
// services write to is pointed below a private temporary root, never the real home folder, and the
// base identifier is set as the application's main sets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SpecificTools/Sources/Globals.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

class FileServicesTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<quorin::xdg::TemporaryFolder>("fileservices-root");
        quorin::xdg::Directories::setCurrent(quorin::xdg::Directories::underRoot(root_->path()));
        quorin::Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    }

private:
    // Kept until the process ends: the shared logger may still write below it.
    std::unique_ptr<quorin::xdg::TemporaryFolder> root_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new FileServicesTestEnvironment);

}  // namespace
