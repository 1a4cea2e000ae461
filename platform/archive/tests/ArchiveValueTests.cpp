// Values under keys: kinds, widths, nil versus absent, JSON.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ArchiveFixtures.h"
#include "platform/archive/Archive.h"

using namespace archivetest;

namespace {

// Runs the given writes inside a bag's encoder and returns the archive. A failure is recorded with
// EXPECT and answered with empty bytes, because gtest's ASSERT macros return without a value and
// so do not fit a function that returns one.
Bytes archiveBag(std::function<void(Encoder&)> write) {
    auto bag = std::make_shared<Bag>();
    bag->write = std::move(write);
    auto bytes = archive(bag);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : quorin::describe(bytes.error()));
    return bytes.ok() ? *bytes : Bytes{};
}

// Decodes a bag and runs `read` inside its decoder.
void readBag(const Bytes& bytes, Probe read) {
    auto o = options({"Test.Bag"});
    // The probe rides in the options' context. An ASSERT failing in the probe leaves just the
    // probe, and one failing here leaves just this helper, so the calling test goes on.
    o.context = std::move(read);
    auto decoded = unarchive(bytes, o);
    ASSERT_TRUE(decoded.ok()) << quorin::describe(decoded.error());
}

}  // namespace

TEST(ArchiveValueTests, ScalarsStringsAndDataRoundTrip) {
    auto bytes = archiveBag([](Encoder& e) {
        e.encodeBool("flag", true);
        e.encodeInt64("big", std::numeric_limits<std::int64_t>::min());
        // Above the largest int64, so it comes back right only if the slot keeps the number
        // unsigned.
        e.encodeUInt64("huge", std::numeric_limits<std::uint64_t>::max());
        e.encodeInt16("small", -32768);
        e.encodeFloat("f", 0.1f);
        e.encodeDouble("d", 0.1);
        e.encodeString("text", "h\xC3\xA9llo");
        e.encodeData("bytes", Bytes{0, 1, 255});
    });
    // The expectations live inside the probe; if it were not called, none of them would be
    // checked, so the flag is tested afterwards.
    bool ran = false;
    readBag(bytes, [&](const Decoder& d) {
        ran = true;
        EXPECT_EQ(*d.decodeBool("flag"), true);
        EXPECT_EQ(*d.decodeInt64("big"), std::numeric_limits<std::int64_t>::min());
        EXPECT_EQ(*d.decodeUInt64("huge"), std::numeric_limits<std::uint64_t>::max());
        EXPECT_EQ(*d.decodeInt16("small"), -32768);
        EXPECT_EQ(*d.decodeInt32("small"), -32768);  // integer slots have no width
        EXPECT_EQ(*d.decodeFloat("f"), 0.1f);        // a float comes back exactly
        EXPECT_EQ(*d.decodeDouble("d"), 0.1);
        EXPECT_EQ(*d.decodeString("text"), "h\xC3\xA9llo");
        EXPECT_EQ(*d.decodeData("bytes"), (Bytes{0, 1, 255}));
    });
    EXPECT_TRUE(ran);
}

// A nil key is present and nil; an absent key is neither. decodeObject and the scalar reads fold
// the two together, so code that cares must ask contains or use decodeItem, which gives a nil item
// for the one and an empty optional for the other.
TEST(ArchiveValueTests, NilAndAbsentAreKeptApart) {
    auto bytes = archiveBag([](Encoder& e) {
        e.encodeObject("nilObject", nullptr);
        e.encodeNil("nilValue");
    });
    readBag(bytes, [](const Decoder& d) {
        EXPECT_TRUE(d.contains("nilObject"));
        EXPECT_TRUE(d.isNil("nilObject"));
        EXPECT_TRUE(d.isNil("nilValue"));
        EXPECT_FALSE(d.contains("absent"));
        EXPECT_FALSE(d.isNil("absent"));
        EXPECT_EQ(*d.decodeObject("nilObject", {"Test.Leaf"}), nullptr);
        EXPECT_EQ(*d.decodeObject("absent", {"Test.Leaf"}), nullptr);
        auto nilItem = d.decodeItem("nilValue", {});
        ASSERT_TRUE(nilItem.ok() && nilItem->has_value());
        EXPECT_TRUE((*nilItem)->isNil());
        auto absentItem = d.decodeItem("absent", {});
        ASSERT_TRUE(absentItem.ok());
        EXPECT_FALSE(absentItem->has_value());
        // Scalars under an absent or nil key read as zero.
        EXPECT_EQ(*d.decodeInt64("absent"), 0);
        EXPECT_EQ(*d.decodeBool("nilValue"), false);
        EXPECT_EQ(*d.decodeDouble("absent"), 0.0);
        EXPECT_FALSE(d.decodeString("absent")->has_value());
    });
}

TEST(ArchiveValueTests, NarrowingIsCheckedNeverWrapped) {
    auto bytes = archiveBag([](Encoder& e) {
        // This value and the next two lie one past a limit: int16 holds -32768 to 32767, and int32
        // ends at 2147483647, which is 2^31 - 1.
        e.encodeInt64("over16", 32768);
        e.encodeInt64("under16", -32769);
        e.encodeInt64("over32", std::int64_t{1} << 31);
        e.encodeInt64("negative", -1);
        e.encodeUInt64("overInt64", std::uint64_t{1} << 63);
        // A float ends near 3.4e38, so this finite double has no finite float counterpart and must
        // be refused.
        e.encodeDouble("overFloat", 1e300);
        e.encodeString("text", "7");
        e.encodeDouble("fraction", 2.5);
    });
    readBag(bytes, [](const Decoder& d) {
        struct Case {
            const char* what;
            quorin::Result<void> result;
            std::int64_t code;
        };
        // Drops the decoded value and keeps the error, so results of different types fit in one
        // table.
        auto status = [](const auto& r) -> quorin::Result<void> {
            if (r.ok()) return {};
            return r.error();
        };
        // Two codes divide the failures: kOutOfRange for a number of a suitable kind that does not
        // fit, kTypeMismatch for another kind of value. The text "7" is not parsed as a number,
        // and 2.5 is not rounded.
        const Case cases[] = {
            {"int16 over", status(d.decodeInt16("over16")), kOutOfRange},
            {"int16 under", status(d.decodeInt16("under16")), kOutOfRange},
            {"int32 over", status(d.decodeInt32("over32")), kOutOfRange},
            {"uint64 of negative", status(d.decodeUInt64("negative")), kOutOfRange},
            {"int64 of 2^63", status(d.decodeInt64("overInt64")), kOutOfRange},
            {"float of 1e300", status(d.decodeFloat("overFloat")), kOutOfRange},
            {"int of text", status(d.decodeInt64("text")), kTypeMismatch},
            {"int of a fraction", status(d.decodeInt64("fraction")), kTypeMismatch},
            {"bool of int", status(d.decodeBool("negative")), kTypeMismatch},
            {"string of int", status(d.decodeString("negative")), kTypeMismatch},
            {"data of text", status(d.decodeData("text")), kTypeMismatch},
            {"object of text", status(d.decodeObject("text", {"Test.Leaf"})), kTypeMismatch},
            {"json of text", status(d.decodeJSON("text")), kTypeMismatch},
        };
        for (const auto& c : cases) {
            ASSERT_FALSE(c.result.ok()) << c.what;
            EXPECT_EQ(c.result.error().domain(), kArchiveErrorDomain) << c.what;
            EXPECT_EQ(c.result.error().code(), c.code) << c.what;
        }
        // The slot refused as int16 reads well as int32: the limit belongs to the read, not to the
        // stored value.
        EXPECT_EQ(*d.decodeInt32("over16"), 32768);
        EXPECT_EQ(*d.decodeDouble("over32"), 2147483648.0);  // an integer reads as a double
    });
}

TEST(ArchiveValueTests, JsonInsideArchivesKeepsOnlyJsonKinds) {
    // ordered_json keeps the order of its members and compares it too, so the expected text below
    // has to list a first; repeating the order used here would fail.
    const auto json = nlohmann::ordered_json::parse(R"({"b":[1,2.5,"x",null,true],"a":{"n":-3}})");
    auto bytes = archiveBag([&](Encoder& e) { e.encodeJSON("json", json); });
    readBag(bytes, [&](const Decoder& d) {
        auto decoded = d.decodeJSON("json");
        ASSERT_TRUE(decoded.ok() && decoded->has_value());
        // Same members and values; objects come back with their members sorted by name.
        EXPECT_EQ(**decoded, nlohmann::ordered_json::parse(R"({"a":{"n":-3},"b":[1,2.5,"x",null,true]})"));
        EXPECT_FALSE(d.decodeJSON("absent")->has_value());
    });

    auto bag = std::make_shared<Bag>();
    // nlohmann has a binary kind that JSON text cannot express. Nothing is checked at the write;
    // the refusal shows in the result of archive.
    bag->write = [](Encoder& e) { e.encodeJSON("json", nlohmann::ordered_json::binary({1, 2})); };
    auto refused = archive(bag);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kNotJSON);
}

TEST(ArchiveValueTests, ArraysAndDictionariesHoldAnyValue) {
    // The same leaf goes under two keys and into two kinds of container, so the pointer comparison
    // below spans separate decodeItem calls.
    auto leaf = std::make_shared<Leaf>("in");
    auto bytes = archiveBag([&](Encoder& e) {
        e.encodeItem("list", ItemArray{Item(std::int64_t{1}), Item("two"), Item(Nil{}), Item(CodablePtr(leaf))});
        e.encodeItem("map", ItemDictionary{{"k", Item(true)}, {"leaf", Item(CodablePtr(leaf))}});
    });
    readBag(bytes, [](const Decoder& d) {
        auto list = d.decodeItem("list", {"Test.Leaf"});
        ASSERT_TRUE(list.ok() && list->has_value());
        const auto* items = (*list)->get<ItemArray>();
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->size(), 4u);
        EXPECT_EQ(*(*items)[0].get<std::int64_t>(), 1);
        EXPECT_EQ(*(*items)[1].get<std::string>(), "two");
        EXPECT_TRUE((*items)[2].isNil());
        auto map = d.decodeItem("map", {"Test.Leaf"});
        ASSERT_TRUE(map.ok());
        const auto* members = (*map)->get<ItemDictionary>();
        ASSERT_NE(members, nullptr);
        // The leaf is stored once and decodes to one object.
        EXPECT_EQ(*(*items)[3].get<CodablePtr>(), *members->at("leaf").get<CodablePtr>());
        // Objects inside containers obey the allow-list too.
        auto refused = d.decodeItem("list", {});
        // The same leaf was decoded a moment ago under a list that allowed it, and is still
        // refused: an earlier decoding does not excuse an object from the current list.
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code(), kClassNotAllowed);
    });
}
