/*
 * Runs a cache of one decoded attribute against an entity store in memory and counts how often its
 * decoder is called. The usual path is to change the stored name, ask the cache whether it is
 * stale, read twice, and compare the count with the one taken before. The steps of the longer test
 * share one group, one cache and one undo stack, so each starts from what the last one left. The
 * cases of the final test each get a cache of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FileModel/Sources/CoreData/DecodedAttributeCache.h"
#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;

namespace {

// The cache over a group's name, with a decoder that counts its calls.
class DecodedAttributeCacheTests : public filemodeltest::EntityStore {
protected:
    // Automatic merging is switched on so that a save made elsewhere reaches this context. The
    // turn is ended before the undo stack is emptied, so the first undo in a test takes back that
    // test's own change and not the name set here.
    void SetUp() override {
        EntityStore::SetUp();
        context->setAutomaticallyMergesChangesFromStore(true);
        g = group(1, {1, 2}, nullptr);
        g->setValue(kKey, std::string("saved"));
        ASSERT_TRUE(context->save().ok());
        endTurn();
        undo->removeAllActions();
    }
    // The decoder runs only when the cache calls it, so the counter measures decoding and not
    // reading. An attribute without a value decodes to an empty string.
    const std::string& read() {
        return cache.get(*g, kKey, [this] {
            ++decodes;
            return g->get<std::string>(kKey).value_or("");
        });
    }
    // Another context's save, merged into the test's one.
    void saveElsewhere(const std::string& name) {
        auto elsewhere = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        auto groups = elsewhere->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        // Taking the front group is only right while the store holds exactly one, so this is
        // checked first.
        ASSERT_EQ(groups->size(), 1u);
        groups->front()->setValue(kKey, name);
        ASSERT_TRUE(elsewhere->save().ok());
    }

    static constexpr const char* kKey = "lastResortName";
    std::shared_ptr<QNEquivalence> g;
    DecodedAttributeCache<std::string> cache;
    int decodes = 0;
};

}  // namespace

TEST_F(DecodedAttributeCacheTests, ReadsBetweenChangesDecodeOnce) {
    EXPECT_EQ(read(), "saved");
    EXPECT_EQ(read(), "saved");
    (void)g->value("expanded");
    // Reading another attribute of the same object must not make the cached name look changed.
    EXPECT_FALSE(cache.isStale(*g, kKey));
    EXPECT_EQ(read(), "saved");
    EXPECT_EQ(decodes, 1);
}

// After each way a stored value changes, a read answers the new value, and isStale tells of the
// change until then. A change back to a value the cache holds (undo, redo) is not decoded again,
// nor is a value that turned out the same (a fault loaded again, a merge of another attribute).
TEST_F(DecodedAttributeCacheTests, EveryWayAStoredValueChangesIsSeen) {
    // Here stale is what isStale must answer after the change and before the read, and decodes is
    // the number of decoder calls over the reads that follow. The two are separate: after undo the
    // cache is stale, yet "saved" is still held from earlier and costs 0 decodes.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expected;
        bool stale;
        int decodes;
    };
    // The order of the steps matters, since the undo takes back the setter above it and the later
    // steps build on names saved by earlier ones.
    const std::vector<Step> steps = {
        {"a setter", [&] { g->setValue(kKey, std::string("set")); endTurn(); }, "set", true, 1},
        {"undo", [&] { undo->undo(); }, "saved", true, 0},
        {"redo", [&] { undo->redo(); }, "set", true, 0},
        {"another context's save, merged",
         [&] {
             // The pending "set" is saved first, so that the merge does not meet an unsaved change
             // of the same attribute.
             ASSERT_TRUE(context->save().ok());
             saveElsewhere("merged");
             endTurn();
         },
         "merged", true, 1},
        {"a merge that changed another attribute",
         [&] {
             auto elsewhere = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
             auto groups = elsewhere->fetch<QNEquivalence>(objectstore::FetchRequest{});
             ASSERT_TRUE(groups.ok());
             groups->front()->setValue("expanded", true);
             ASSERT_TRUE(elsewhere->save().ok());
             endTurn();
         },
         "merged", false, 0},
        {"a refresh keeping an unsaved change",
         [&] {
             // Merging stays off from here to the last step, so later saves made elsewhere reach
             // the group only through a refresh or a fault.
             context->setAutomaticallyMergesChangesFromStore(false);
             g->setValue(kKey, std::string("unsaved"));
             endTurn();
             saveElsewhere("underneath");
             context->refresh(g, true);
         },
         "unsaved", true, 1},
        {"a write the store refused (its transaction rolled back)",
         [&] {
             // The store moves on to "conflicting" behind this context's back, so the save below
             // has to fail. The object keeps its "refused" value, and the next step drops that and
             // brings up "conflicting".
             saveElsewhere("conflicting");
             g->setValue(kKey, std::string("refused"));
             ASSERT_FALSE(context->save().ok());
         },
         "refused", true, 1},
        {"a turn into a fault that drops an unsaved change", [&] { context->refresh(g, false); }, "conflicting", true, 1},
        {"a turn into a fault, loaded with the bytes it had", [&] { context->refresh(g, false); }, "conflicting", false, 0},
        {"a turn into a fault, loaded with other bytes",
         [&] {
             // The group is a fault before the other save happens, so its values are loaded only
             // by the checks after the step and bring in "faulted".
             context->refresh(g, false);
             saveElsewhere("faulted");
         },
         "faulted", true, 1},
    };
    EXPECT_EQ(read(), "saved");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Only the difference is compared, so the first read above and the earlier steps do not
        // count against this one.
        const int decodesBefore = decodes;
        step.change();
        EXPECT_EQ(cache.isStale(*g, kKey), step.stale);
        EXPECT_EQ(read(), step.expected);
        EXPECT_EQ(read(), *g->get<std::string>(kKey));
        EXPECT_FALSE(cache.isStale(*g, kKey));
        EXPECT_EQ(decodes - decodesBefore, step.decodes);
    }
}

// A cache keeps nothing until its first value, and nothing again after reset: what it answers
// before and at its first read must be the same however it came to hold nothing, or what it was
// told ahead of the read.
TEST_F(DecodedAttributeCacheTests, ACacheHoldingNothingAnswersAsEmptyAndKeepsWhatItIsToldFirst) {
    // The flag bytesKnownBeforeTheRead tells whether the cache can already give the stored bytes
    // for "saved", and goes together with 0 decodes at the read. Being told a value for other
    // bytes does not help, and freezing an empty cache does not stop it from decoding its first
    // value.
    struct Case {
        const char* name;
        std::function<void(DecodedAttributeCache<std::string>& fresh, const std::function<void()>& read)> before;
        bool bytesKnownBeforeTheRead;
        int decodesAtTheRead;
    };
    const objectstore::Value saved = std::string("saved");
    const std::vector<Case> cases = {
        {"nothing kept yet", [](auto&, auto&) {}, false, 1},
        {"remembered before any read", [&](auto& fresh, auto&) { fresh.remember(saved, "saved"); }, true, 0},
        {"remembered for other bytes", [](auto& fresh, auto&) { fresh.remember(std::string("other"), "other"); }, false, 1},
        {"frozen before any read", [](auto& fresh, auto&) { fresh.setFrozen(true); }, false, 1},
        {"read, then reset",
         [](auto& fresh, auto& read) {
             read();
             fresh.reset();
         },
         false, 1},
        {"remembered, then reset",
         [&](auto& fresh, auto&) {
             fresh.remember(saved, "saved");
             fresh.reset();
         },
         false, 1},
        {"reset, then remembered",
         [&](auto& fresh, auto&) {
             fresh.reset();
             fresh.remember(saved, "saved");
         },
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedAttributeCache<std::string> fresh;
        int freshDecodes = 0;
        const auto readFresh = [&]() -> const std::string& {
            return fresh.get(*g, kKey, [&] {
                ++freshDecodes;
                return g->get<std::string>(kKey).value_or("");
            });
        };
        // The case gets a way to read through this same cache, needed to fill it before a reset. A
        // decode made there is left out by the count taken further down.
        c.before(fresh, [&] { (void)readFresh(); });
        // Before its first read a cache is not stale in any of these cases, even when it was told
        // a value for bytes the group does not hold.
        EXPECT_FALSE(fresh.isStale(*g, kKey));
        EXPECT_EQ(fresh.bytesOf("saved") != nullptr, c.bytesKnownBeforeTheRead);
        EXPECT_EQ(fresh.bytesOf(""), nullptr);

        const int decodesBefore = freshDecodes;
        EXPECT_EQ(readFresh(), "saved");
        EXPECT_EQ(freshDecodes - decodesBefore, c.decodesAtTheRead);
        // The second read must add no decode, whether the value was decoded at the first read or
        // remembered before it.
        EXPECT_EQ(readFresh(), "saved");
        EXPECT_EQ(freshDecodes - decodesBefore, c.decodesAtTheRead);
        ASSERT_NE(fresh.bytesOf("saved"), nullptr);
        EXPECT_EQ(*fresh.bytesOf("saved"), saved);
        EXPECT_FALSE(fresh.isStale(*g, kKey));
    }
}
