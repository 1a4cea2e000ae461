#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/FreshStoreWriteback.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Writing back is started on the new file while it is still written to, through a descriptor of
// its own; the file stays exactly as written, and a file that is not there is an error naming it.
TEST(FreshStoreWritebackTests, StartsOnTheFileAsItGrowsAndNamesAFileThatIsNotThere) {
    xdg::TemporaryFolder folder("fresh-store-writeback");
    const auto file = folder.path() / "duplicates.db.new";
    std::string written = "first slice";
    std::ofstream(file, std::ios::binary) << written;
    auto writeback = FreshStoreWriteback::open(file);
    ASSERT_TRUE(writeback.ok()) << writeback.error().description();
    const std::vector<std::string> slices = {"", ", second slice", std::string(1 << 20, 'x')};
    for (const auto& slice : slices) {
        std::ofstream(file, std::ios::binary | std::ios::app) << slice;
        written += slice;
        const auto started = (*writeback)->start();
        EXPECT_TRUE(started.ok()) << started.error().description();
    }
    EXPECT_EQ(contentsOf(file), written);

    const auto missing = folder.path() / "never written.db.new";
    auto refused = FreshStoreWriteback::open(missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description().find("never written.db.new"), std::string::npos) << refused.error().description();
}
