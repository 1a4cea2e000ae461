/*
 * Tests a holder that refers to an object strongly, weakly or unowned, while equality and hash
 * follow the object's identity and not the kind of holder or the content. The identity must
 * outlast the object, because a holder may sit in a hashed set when its object dies and still has
 * to be found there.
 */
#include "base/Sources/TZObjectHolder.h"

#include <gtest/gtest.h>

#include <unordered_set>

using quorin::TZObjectHolder;
using quorin::TZObjectHolderHash;

namespace {
struct Thing {
    int value = 0;
};
using Holder = TZObjectHolder<Thing>;
}  // namespace

TEST(TZObjectHolderTests, HoldersOfOneObjectAreEqualWhateverTheirFlavour) {
    auto thing = std::make_shared<Thing>();
    auto strong = Holder::strongHolderOfObject(thing);
    auto weak = Holder::weakHolderForObject(thing);
    auto unowned = Holder::unownedHolderForObject(thing);
    EXPECT_EQ(strong, weak);
    EXPECT_EQ(weak, unowned);
    // Equal holders need equal hashes, or a lookup with another flavour would miss the entry.
    EXPECT_EQ(strong.hash(), unowned.hash());
    EXPECT_EQ(weak.object(), thing);

    auto other = std::make_shared<Thing>(*thing);  // equal content, another object
    EXPECT_FALSE(Holder::unownedHolderForObject(other) == unowned);
}

TEST(TZObjectHolderTests, StrongHolderKeepsItsObjectAlive) {
    std::weak_ptr<Thing> observer;
    // The lambda's own shared_ptr ends with the call, so afterwards only the holder can keep the
    // object alive.
    Holder strong = [&] {
        auto thing = std::make_shared<Thing>();
        observer = thing;
        return Holder::strongHolderOfObject(thing);
    }();
    EXPECT_FALSE(observer.expired());
    EXPECT_EQ(strong.kind(), Holder::Kind::strong);
}

TEST(TZObjectHolderTests, WeakHolderKeepsItsIdentityAfterTheObjectDies) {
    auto thing = std::make_shared<Thing>();
    auto weak = Holder::weakHolderForObject(thing);
    auto unowned = Holder::unownedHolderForObject(thing);
    const auto hashBefore = weak.hash();
    // The set is filled while the object lives and searched with the other flavour after its
    // death, which works only if hash and equality both stay unchanged.
    std::unordered_set<Holder, TZObjectHolderHash<Thing>> set{weak};
    thing.reset();
    EXPECT_EQ(weak.weakObject(), nullptr);
    EXPECT_EQ(unowned.object(), nullptr);
    EXPECT_EQ(weak.hash(), hashBefore);
    EXPECT_EQ(weak, unowned);
    EXPECT_EQ(set.count(unowned), 1u);
    // A new object, even at the dead one's address, is not the same object.
    for (int i = 0; i < 16; ++i) {
        auto fresh = std::make_shared<Thing>();
        EXPECT_FALSE(Holder::unownedHolderForObject(fresh) == weak);
    }
}

TEST(TZObjectHolderTests, CopiesKeepFlavourAndObject) {
    auto thing = std::make_shared<Thing>();
    for (auto holder : {Holder::strongHolderOfObject(thing), Holder::weakHolderForObject(thing),
                        Holder::unownedHolderForObject(thing)}) {
        Holder copy = holder;
        EXPECT_EQ(copy.kind(), holder.kind());
        EXPECT_EQ(copy.object(), thing);
        EXPECT_EQ(copy, holder);
    }
    auto holder = Holder::weakHolderForObject(thing);
    auto replacement = std::make_shared<Thing>();
    // Only the object is exchanged; the holder stays weak, and replacement keeps the new object
    // alive for the check below.
    holder.setObject(replacement);
    EXPECT_EQ(holder.kind(), Holder::Kind::weak);
    EXPECT_EQ(holder.object(), replacement);
}
