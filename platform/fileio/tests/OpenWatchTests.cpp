#include "platform/fileio/tests/OpenWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fileio/tests/TempDir.h"

namespace {

using quorin::testing::OpenWatch;
using quorin::testing::TempDir;

// The watch names the entries of its folder that were opened, and nothing else: not an open of a
// folder (the watched one or one in it, as anything that lists them makes), nor of a FIFO further down.
TEST(OpenWatchTests, NamesTheEntriesOpenedButNoFolder) {
    struct Case {
        const char* opened;  // below the watched folder; "" is the folder itself
        int flags;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"fifo", O_RDONLY | O_NONBLOCK, {"fifo"}},
        {"", O_RDONLY | O_DIRECTORY, {}},
        {"sub", O_RDONLY | O_DIRECTORY, {}},
        {"sub/inner", O_RDONLY | O_NONBLOCK, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto watched = dir.path() / "watched";
        std::filesystem::create_directories(watched / "sub");
        quorin::testing::makeFifo(watched / "fifo");
        quorin::testing::makeFifo(watched / "sub" / "inner");
        OpenWatch watch(watched);

        const int fd = ::open((watched / c.opened).c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.opened;
        ::close(fd);
        EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), c.named) << "opened '" << c.opened << "'";
        EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{}) << "each open is named once";
    }
}

}  // namespace
