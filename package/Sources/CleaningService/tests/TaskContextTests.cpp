// The context a clean or a put back works in, over a store a scan wrote: its list of scan
// locations is the one the scan used, whatever the session lists now.

#include <gtest/gtest.h>

#include "CleaningService/Sources/Service/TaskContext.h"
#include "CleaningService/tests/CleaningTestSupport.h"

using namespace cleaningtest;

namespace {

class TaskContextTests : public CleaningStore {};

std::vector<std::string> pathsOf(const std::vector<ScanLocationPtr>& locations) {
    std::vector<std::string> paths;
    for (const auto& location : locations) paths.push_back(location ? location->abbreviatedPath() : "(none)");
    return paths;
}

}  // namespace

// The session lost a scanned location since the scan ("/gone") and gained one no scan used
// ("/later"): the task's context keeps the first, so that the copies inside it still have their
// location, takes the session's own object for the location both list, and never adds the other.
TEST_F(TaskContextTests, KeepsTheLocationsTheScanUsedAndAddsNoneTheSessionListsSince) {
    const auto gone = location("/gone");
    ResultsStoreContext(*store.context).setScanLocations({scanLocation, gone});
    FileSpec kept;
    kept.relative = {"a", "kept.jpg"};
    FileSpec selected;
    selected.relative = {"b", "selected.jpg"};
    selected.inode = 2;
    group({{1, fileNode(scanLocation, kept)}, {2, fileNode(gone, selected), true}}, 1);

    const auto sessionsData = location("/data");
    auto context = buildTaskContext(*TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(store.coordinator),
                                    {sessionsData, location("/later")}, ExtendedAutoselectionRules::make(),
                                    std::make_shared<const TZURLResolver>(FileUrl("/home", true), FileUrl("/", true)));
    context->performAndWait([&] {
        const auto locations = ResultsStoreContext(*context).scanLocations();
        EXPECT_EQ(pathsOf(locations), (std::vector<std::string>{"/data", "/gone"}));
        ASSERT_FALSE(locations.empty());
        EXPECT_EQ(locations.front(), sessionsData) << "the session's own location, with the access it holds";
        auto copies = context->fetch<QNDuplicate>({});
        ASSERT_TRUE(copies.ok());
        ASSERT_EQ(copies->size(), 2u);
        for (const auto& copy : *copies) {
            const auto node = copy->node();
            ASSERT_TRUE(node) << copy->identifier();
            EXPECT_EQ(node->location().scanLocation()->abbreviatedPath(), copy->identifier() == 2 ? "/gone" : "/data");
        }
        EXPECT_TRUE(context->save().ok());
    });
    // Nor did the task's save grow the store's list.
    EXPECT_EQ(pathsOf(ResultsStoreContext(*resultsstoretest::StoreFile::newContext(store.coordinator)).scanLocations()),
              (std::vector<std::string>{"/data", "/gone"}));
}
