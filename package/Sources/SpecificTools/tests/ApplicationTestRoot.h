#pragma once
// What a test program of a module that runs as the application sets up before any test: the time
// zone fixed to UTC, the identity set as main sets it, and every folder the module writes to below
// a private temporary root, never the real home folder.

#include <cstdlib>
#include <ctime>
#include <string>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::testing {

// The root and everything below it go with the returned folder.
class ApplicationTestRoot {
public:
    explicit ApplicationTestRoot(const std::string& prefix) : root_(prefix + "-root") {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root_.path()));
        TZSetIsSiteVersion(true);
        TZSetAppName("Quorin 2");
        TZSetAppDisplayVersion("2.9.8");
        TZSetAppArrangeVersion("396");
        Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    }

private:
    xdg::TemporaryFolder root_;
};

}  // namespace quorin::testing
