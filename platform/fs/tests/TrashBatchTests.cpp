// Moves into the Trash made durable per run of items: the test's own folder is one volume that
// holds the home trash too.

#include "platform/fs/TrashBatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/HomeTrashTest.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::FaultySystemCalls;
using testing::fileBytes;
using testing::TempTree;

class TrashBatchTest : public testing::HomeTrashTest {
protected:
    // Wraps the base fixture's Trash in the shared pointer that TrashBatch is built from. A test
    // passes its own FaultySystemCalls here to count or break the calls made underneath.
    std::shared_ptr<const Trash> trash(std::shared_ptr<const SystemCalls> calls = liveSystemCalls()) const {
        return std::make_shared<const Trash>(HomeTrashTest::trash(std::move(calls)));
    }
    // Every item is at its path with its content, or in "files" under its own name with the info
    // file naming it; `loneInfoAllowed`: an info file may stand without its item.
    void expectEachItemInPlaceOrRecorded(const std::vector<std::filesystem::path>& items, bool loneInfoAllowed) const {
        // Looks for an item in "files" under its own name, so this check suits tests without name
        // clashes: an item stored as "photo 3.jpg" would not be found.
        for (const auto& item : items) {
            const auto name = item.filename().native();
            const bool inPlace = std::filesystem::exists(item);
            const bool inTrash = std::filesystem::exists(homeTrash() / "files" / name);
            // Exactly one of the two must hold: with neither the item is lost, with both the name
            // stands in two places.
            EXPECT_NE(inPlace, inTrash) << name;
            const auto content = fileBytes(inPlace ? item : homeTrash() / "files" / name);
            EXPECT_EQ(content, "content of " + name);
            if (inTrash) {
                const auto info = fileBytes(homeTrash() / "info" / (name + ".trashinfo"));
                // The newline on each side makes the whole line match. Without the last one, a
                // record for "item10" would pass as one for "item1".
                EXPECT_NE(info.find("\nPath=" + Trash::encodePath(item.native()) + "\n"), std::string::npos) << info;
            }
        }
        // A process killed between writing a record and moving its item cannot clean up, so the
        // reverse check below is left out for it.
        if (loneInfoAllowed) return;
        for (const auto& info : namesIn("info")) {
            // Cuts the ten characters of ".trashinfo" off the end: "item0.trashinfo" gives
            // "item0".
            const auto name = info.substr(0, info.size() - std::string(".trashinfo").size());
            EXPECT_TRUE(std::filesystem::exists(homeTrash() / "files" / name)) << "a lone info file " << info;
        }
    }
    // The content is derived from the name, "content of item0" in "docs/item0", and
    // expectEachItemInPlaceOrRecorded compares with that same form: change both together.
    std::vector<std::filesystem::path> makeItems(int count) const {
        std::vector<std::filesystem::path> items;
        for (int i = 0; i < count; ++i) {
            const std::string name = "item" + std::to_string(i);
            items.push_back(tree.file("docs/" + name, "content of " + name));
        }
        return items;
    }

};

// item0 and item1 move on prepared records, item3 moves without one and item2 stays behind. The
// batch lives in an inner block, so it is finished and gone before the folders and the trace are
// read.
TEST_F(TrashBatchTest, ARunOfItemsIsSyncedTwiceInAllAndRecordsOnlyWhatMoved) {
    const auto items = makeItems(4);
    auto tracer = std::make_shared<FaultySystemCalls>();
    const auto batchTrash = trash(tracer);
    {
        TrashBatch batch(batchTrash);
        ASSERT_TRUE(batch.prepare({items[0], items[1], items[2]}).ok());
        EXPECT_TRUE(batch.isPrepared(items[0]));
        EXPECT_FALSE(batch.isPrepared(items[3]));
        EXPECT_EQ(namesIn("info"), (std::vector<std::string>{"item0.trashinfo", "item1.trashinfo", "item2.trashinfo"}))
            << "the records are written before any item moves";
        EXPECT_EQ(namesIn("files"), std::vector<std::string>{});

        auto first = batch.trashItem(items[0]);
        ASSERT_TRUE(first.ok()) << describe(first.error());
        EXPECT_EQ(first->filePath, homeTrash() / "files/item0");
        EXPECT_EQ(first->infoPath, homeTrash() / "info/item0.trashinfo");
        ASSERT_TRUE(batch.trashItem(items[1]).ok());
        // item2 is prepared and never moved; item3 was not prepared and goes one by one.
        ASSERT_TRUE(batch.trashItem(items[3]).ok());
        // Has to settle both kinds of prepared item: the two moves are synced and item2's unused
        // record goes, as the check after the block allows no lone info file.
        ASSERT_TRUE(batch.finish().ok());
    }
    EXPECT_TRUE(std::filesystem::exists(items[2]));
    EXPECT_EQ(namesIn("files"), (std::vector<std::string>{"item0", "item1", "item3"}));
    expectEachItemInPlaceOrRecorded(items, false);

    const auto& trace = tracer->trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "syncfs"), 2) << "one for the records, one for the moves";
    // Four is the cost of item3 alone. A higher count would mean that item0 or item1 synced by
    // itself as well.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "fsync"), 4) << "only the item moved one by one syncs on its own";
}

// The syncfs total is 1 after the first prepare, 2 after the second and 3 after finish. Separate
// syncs for the first run's move and the second run's records would make it 4.
TEST_F(TrashBatchTest, ARunsMovesAndTheNextRunsRecordsShareOneSync) {
    const auto items = makeItems(4);
    auto tracer = std::make_shared<FaultySystemCalls>();
    // Counts from the start of the trace, so the checks on one stretch subtract syncsBefore.
    const auto syncs = [&tracer] { return std::count(tracer->trace().begin(), tracer->trace().end(), "syncfs"); };
    TrashBatch batch(trash(tracer));
    ASSERT_TRUE(batch.prepare({items[0], items[1]}).ok());
    ASSERT_TRUE(batch.trashItem(items[0]).ok());
    // items[1] is prepared and never moved: its record goes when the next run is prepared.
    const auto syncsBefore = syncs();
    ASSERT_TRUE(batch.prepare({items[2], items[3]}).ok());
    EXPECT_EQ(syncs() - syncsBefore, 1) << "the first run's move and the second run's records";
    // Preparing a new run ends the old one: items[1] loses its prepared state together with its
    // record, while the item itself stays in "docs".
    EXPECT_FALSE(batch.isPrepared(items[1]));
    EXPECT_EQ(namesIn("info"), (std::vector<std::string>{"item0.trashinfo", "item2.trashinfo", "item3.trashinfo"}));
    ASSERT_TRUE(batch.trashItem(items[2]).ok());
    ASSERT_TRUE(batch.trashItem(items[3]).ok());
    ASSERT_TRUE(batch.finish().ok());
    EXPECT_EQ(syncs() - syncsBefore, 2);
    EXPECT_EQ(syncs(), 3) << "the first run's records, then one sync per run that moved";
    EXPECT_EQ(namesIn("files"), (std::vector<std::string>{"item0", "item2", "item3"}));
    expectEachItemInPlaceOrRecorded(items, false);
    EXPECT_EQ(std::count(tracer->trace().begin(), tracer->trace().end(), "fsync"), 0) << "no item went one by one";
}

TEST_F(TrashBatchTest, NextRecordsNotMadeDurableLetNoItemMoveOnTheirStrength) {
    const auto items = makeItems(3);
    auto calls = std::make_shared<FaultySystemCalls>();
    TrashBatch batch(trash(calls));
    ASSERT_TRUE(batch.prepare({items[0]}).ok());
    ASSERT_TRUE(batch.trashItem(items[0]).ok());
    // Set only after item0 has moved, so the first syncfs to fail is the one that would cover both
    // item0's move and the new records.
    calls->failEvery("syncfs", EIO);
    auto prepared = batch.prepare({items[1], items[2]});
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().code(), EIO);
    EXPECT_FALSE(batch.isPrepared(items[1]));
    EXPECT_FALSE(batch.isPrepared(items[2]));
    // item0 already lies in "files", so its record must outlive the failure; the two records of
    // the new run are withdrawn.
    EXPECT_EQ(namesIn("info"), std::vector<std::string>{"item0.trashinfo"});
    const auto fsyncsBefore = std::count(calls->trace().begin(), calls->trace().end(), "fsync");
    ASSERT_TRUE(batch.trashItem(items[1]).ok());
    EXPECT_EQ(std::count(calls->trace().begin(), calls->trace().end(), "fsync") - fsyncsBefore, 4) << "moved one by one";
    expectEachItemInPlaceOrRecorded(items, false);
}

// Names are given out in prepare, and one is free only when neither "files" nor "info" uses it.
// With "photo.jpg" and "photo 2.jpg" refused, the first item gets number 3 and the second 4.
TEST_F(TrashBatchTest, FreeNamesSkipWhatTheTrashHoldsAndANameTakenMeanwhileFindsAnother) {
    // "photo.jpg" in "files" without a record and a lone record "photo 2.jpg": both names are taken.
    tree.file("home/.local/share/Trash/files/photo.jpg", "old");
    tree.file("home/.local/share/Trash/info/photo 2.jpg.trashinfo", "[Trash Info]\nPath=/elsewhere\n");
    const auto first = tree.file("a/photo.jpg", "first");
    const auto second = tree.file("b/photo.jpg", "second");
    TrashBatch batch(trash());
    ASSERT_TRUE(batch.prepare({first, second}).ok());
    EXPECT_EQ(namesIn("info"), (std::vector<std::string>{"photo 2.jpg.trashinfo", "photo 3.jpg.trashinfo", "photo 4.jpg.trashinfo"}));

    // Someone takes the second item's prepared name in "files" before it moves.
    tree.file("home/.local/share/Trash/files/photo 4.jpg", "someone else's");
    auto movedFirst = batch.trashItem(first);
    ASSERT_TRUE(movedFirst.ok());
    EXPECT_EQ(movedFirst->filePath.filename(), "photo 3.jpg");
    // The move must not replace the planted file. Finding "photo 4.jpg" occupied, it goes on to
    // number 5 and leaves its record under that name.
    auto movedSecond = batch.trashItem(second);
    ASSERT_TRUE(movedSecond.ok()) << describe(movedSecond.error());
    EXPECT_EQ(movedSecond->filePath.filename(), "photo 5.jpg");
    ASSERT_TRUE(batch.finish().ok());

    // The names alone would not show whether the planted file was overwritten; its content does.
    EXPECT_EQ(fileBytes(homeTrash() / "files/photo 4.jpg"), "someone else's");
    EXPECT_EQ(fileBytes(homeTrash() / "files/photo 5.jpg"), "second");
    EXPECT_EQ(namesIn("info"), (std::vector<std::string>{"photo 2.jpg.trashinfo", "photo 3.jpg.trashinfo", "photo 5.jpg.trashinfo"}))
        << "the record of the name lost to someone else is gone";
}

TEST_F(TrashBatchTest, RecordsNotMadeDurableLetNoItemMoveOnTheirStrength) {
    const auto items = makeItems(2);
    auto calls = std::make_shared<FaultySystemCalls>();
    calls->failEvery("syncfs", EIO);
    TrashBatch batch(trash(calls));
    auto prepared = batch.prepare(items);
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().code(), EIO);
    EXPECT_FALSE(batch.isPrepared(items[0]));
    EXPECT_EQ(namesIn("info"), std::vector<std::string>{});
    // Each item still goes, one by one with its own syncs.
    const auto fsyncsBefore = std::count(calls->trace().begin(), calls->trace().end(), "fsync");
    ASSERT_TRUE(batch.trashItem(items[0]).ok());
    EXPECT_EQ(std::count(calls->trace().begin(), calls->trace().end(), "fsync") - fsyncsBefore, 4);
    // Succeeds although every syncfs still fails: no item moved on a prepared record, and the one
    // that moved has made its own syncs.
    EXPECT_TRUE(batch.finish().ok());
    expectEachItemInPlaceOrRecorded(items, false);
}

// Runs of items stopped (killed) at any call leave every item in place or in the trash with its
// record; runs whose call fails leave no record without its item either. One run, and two whose
// first run's moves share their sync with the second run's records.
class TrashBatchStopTest : public TrashBatchTest, public ::testing::WithParamInterface<std::vector<int>> {};

// A clean run counts the system calls, then the same runs are repeated from a fresh state with the
// fault at call 1, 2 and so on to the last, first by stopping and then by failing. The state on
// disk decides, not what the calls returned.
TEST_P(TrashBatchStopTest, RunsStoppedOrFailedAtAnyCallLoseNoItemAndNoRecord) {
    const std::vector<int> runSizes = GetParam();
    const int count = std::accumulate(runSizes.begin(), runSizes.end(), 0);
    // The counting run and the faulted runs share this code, so that a call number means the same
    // step in both. Results are dropped because errors are expected here.
    auto run = [&runSizes](const std::shared_ptr<const Trash>& batchTrash, const std::vector<std::filesystem::path>& items) {
        TrashBatch batch(batchTrash);
        auto next = items.begin();
        for (const int size : runSizes) {
            // With sizes {2, 2} the runs get items 0 and 1, then 2 and 3. The sizes must add up to
            // the number of items, or the range would pass the end.
            const std::vector<std::filesystem::path> runItems(next, next + size);
            next += size;
            (void)batch.prepare(runItems);
            // Goes on even when prepare failed, so that a fault there also exercises moving the
            // items one by one.
            for (const auto& item : runItems) (void)batch.trashItem(item);
        }
        (void)batch.finish();
    };
    auto tracer = std::make_shared<FaultySystemCalls>();
    run(trash(tracer), makeItems(count));
    const long steps = tracer->calls();
    // A sweep over no steps would pass without testing anything.
    ASSERT_GT(steps, 10);

    for (const auto fault : {FaultySystemCalls::Fault::stop, FaultySystemCalls::Fault::fail}) {
        // Calls are numbered from 1 and the trace from 0, hence at - 1 in the label.
        for (long at = 1; at <= steps; ++at) {
            SCOPED_TRACE(std::string(fault == FaultySystemCalls::Fault::stop ? "stopped" : "failed") + " at call " + std::to_string(at) +
                         " (" + tracer->trace()[static_cast<std::size_t>(at - 1)] + ")");
            // What the last round left must go: a leftover "item0" in "files" would send the next
            // one to "item0 2", where the check does not look.
            std::filesystem::remove_all(homeTrash());
            std::filesystem::remove_all(tree / "docs");
            const auto items = makeItems(count);
            if (fault == FaultySystemCalls::Fault::stop) {
                // A stop ends the whole process, so the run happens in a child and the parent
                // inspects what it left on disk.
                const int status = testing::exitStatusOfChild([&] {
                    run(trash(std::make_shared<FaultySystemCalls>(fault, at)), items);
                    return 0;
                });
                // Status 0 means the child came to its end without meeting the stop; any other
                // status is a failure of a different kind.
                ASSERT_TRUE(status == FaultySystemCalls::kStoppedStatus || status == 0);
            } else {
                run(trash(std::make_shared<FaultySystemCalls>(fault, at)), items);
            }
            expectEachItemInPlaceOrRecorded(items, fault == FaultySystemCalls::Fault::stop);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RunShapes, TrashBatchStopTest, ::testing::Values(std::vector<int>{3}, std::vector<int>{2, 2}));

}  // namespace
}  // namespace quorin::fs
