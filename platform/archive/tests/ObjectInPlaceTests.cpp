// Reading a value object's keys in place of decoding the object: the same value or the same refusal
// as decoding it, for well-formed and hostile archives, and in place only where nothing could tell.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "platform/archive/Archive.h"

using namespace archivetest;
using nlohmann::json;

namespace {

// A value class: its decoder makes its object from what ticksIn reads.
struct Stamp : Codable {
    std::int64_t ticks = 0;
    explicit Stamp(std::int64_t t) : ticks(t) {}
    std::string archiveClassName() const override { return "Test.Stamp"; }
    // Only the stamp's own key is written here, so ticks round-trips through the "ticks" key that
    // ticksIn reads back.
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeInt64("ticks", ticks);
        return {};
    }
    // Takes the decoder as const and makes no object, so the same function serves decode and
    // readObjectInPlace. Both ways of reading then refuse a bad stamp with the same code and text.
    static Result<std::int64_t> ticksIn(const Decoder& decoder) {
        // Checked before the read so that a stamp without the key is refused as kMissingValue,
        // naming its class, and not with whatever decodeInt64 answers.
        if (!decoder.contains("ticks")) return archiveError(kMissingValue, "A stamp of class " + decoder.className() + " has no ticks");
        return decoder.decodeInt64("ticks");
    }
    // Adds nothing to ticksIn but the object. A rule added here alone would be skipped whenever a
    // stamp is read in place.
    static Result<std::shared_ptr<Stamp>> decode(Decoder& decoder) {
        auto ticks = ticksIn(decoder);
        if (!ticks.ok()) return ticks.error();
        return std::make_shared<Stamp>(*ticks);
    }
};

// Holds what its two keys "stamp" and "again" read as stamps, and whether any was read in place.
struct Holder : Codable {
    // Both stay empty when their key is absent or nil, which keeps those cases apart from a stamp
    // of 0 ticks.
    std::optional<std::int64_t> stamp, again;
    // One flag for both keys: it turns true as soon as either is read in place.
    bool readInPlace = false;
    std::string archiveClassName() const override { return "Test.Holder"; }
    Result<void> encode(Encoder&) const override { return {}; }
};

// With inPlace, decodeHolder tries readObjectInPlace first and may still fall back to decoding.
// With asObject it never tries, which makes the baseline to compare with.
enum class Reading { inPlace, asObject };

// Reads the two keys in turn and stops at the first error, so a holder is returned only when both
// keys were read, absent or nil.
Result<CodablePtr> decodeHolder(Decoder& decoder, Reading reading) {
    // Stamps are admitted by this list at the key itself. The options in decoded() allow only
    // Test.Holder.
    static const AllowedClasses allowed{"Test.Stamp"};
    auto holder = std::make_shared<Holder>();
    // The slots point into the holder, which the shared pointer keeps alive throughout the loop.
    // The first pair is spelled out so that the second can be given by braces alone.
    for (auto [key, slot] : {std::pair{"stamp", &holder->stamp}, {"again", &holder->again}}) {
        if (reading == Reading::inPlace) {
            // An empty optional means the object was not read in place, and control falls through
            // to decodeObjectOf. A filled one holds the final answer, either ticks or an error,
            // and the key is not read again.
            if (auto ticks = decoder.readObjectInPlace<Stamp>(key, "Test.Stamp", allowed, &Stamp::ticksIn)) {
                if (!ticks->ok()) return ticks->error();
                *slot = **ticks;
                // Set only after a value was read, so neither a refusal nor a fallback counts as
                // reading in place.
                holder->readInPlace = true;
                continue;
            }
        }
        auto object = decoder.decodeObjectOf<Stamp>(key, allowed);
        if (!object.ok()) return object.error();
        // A null object is a success and leaves the slot empty.
        if (*object) *slot = (*object)->ticks;
    }
    return CodablePtr(holder);
}

// How stamps are registered: as the class Stamp, or by a decoder of another's making.
enum class StampDecoder { ofTheClass, handWritten };

// Both readings get the same registrations apart from the holder's decoder, so a difference in
// outcome can come only from how the holder reads its keys.
void fill(ClassRegistry& registry, Reading reading, StampDecoder stampDecoder) {
    // Captures reading by value because the registry runs the decoder after this function has
    // returned.
    registry.add("Test.Holder", [reading](Decoder& decoder) { return decodeHolder(decoder, reading); });
    registry.add<Leaf>("Test.Leaf");
    if (stampDecoder == StampDecoder::ofTheClass) {
        registry.add<Stamp>("Test.Stamp");
    } else {
        // Multiplies by ten so that bypassing this decoder would show: ticks of 42 must come out
        // as 420, while an in-place read through ticksIn would give 42.
        registry.add("Test.Stamp", [](Decoder& decoder) -> Result<CodablePtr> {
            auto ticks = Stamp::ticksIn(decoder);
            if (!ticks.ok()) return ticks.error();
            return CodablePtr(std::make_shared<Stamp>(*ticks * 10));
        });
    }
}

// The other entries as a vector: a braced json of one json is that json itself to some compilers.
json archiveOf(json holderKeys, std::vector<json> others) {
    // The holder is always object 0 and the others follow in order, so a "$ref" of 1 names the
    // first of them and a "$ref" of 0 names the holder itself.
    json objects = json::array({{{"$class", "Test.Holder"}, {"$keys", std::move(holderKeys)}}});
    for (auto& other : others) objects.push_back(std::move(other));
    return json{{"$archiver", "QuorinKeyedArchive"}, {"$version", 1}, {"$top", {{"$ref", 0}}}, {"$objects", objects}};
}

json stampEntry(json keys) { return json{{"$class", "Test.Stamp"}, {"$keys", std::move(keys)}}; }

// What one decode gave, flattened so that two decodes can be compared field by field. The error
// text joins code and description, so refusals must agree in both; it is empty on success.
struct Outcome {
    bool ok = false;
    std::optional<std::int64_t> stamp, again;
    bool readInPlace = false;
    std::string error;
};

// A substitution hook that adds one to every stamp's ticks, called for every object, or for stand-ins
// only (of another class, or stamps).
enum class Hook { none, everyObject, otherStandInsOnly, stampsAsStandIns };

// Builds a fresh registry and options for each call, so nothing carries over from one reading to
// the other.
Outcome decoded(const json& document, Reading reading, StampDecoder stampDecoder, Hook hook, Limits limits) {
    ClassRegistry registry;
    fill(registry, reading, stampDecoder);
    DecodeOptions options;
    options.allowedClasses = {"Test.Holder"};
    options.registry = &registry;
    options.limits = limits;
    if (hook != Hook::none) {
        options.substitutesStandInsOnly = hook != Hook::everyObject;
        options.standInClasses = {hook == Hook::stampsAsStandIns ? "Test.Stamp" : "Test.Other"};
        // Passes the holder through unchanged and replaces a stamp by one with a tick more. A
        // result of 43 for ticks of 42 therefore shows that the hook ran on the stamp.
        options.substitute = [](const CodablePtr& object) -> Result<CodablePtr> {
            const auto* stamp = dynamic_cast<const Stamp*>(object.get());
            return stamp ? CodablePtr(std::make_shared<Stamp>(stamp->ticks + 1)) : object;
        };
    }
    auto holder = unarchiveAs<Holder>(json::to_cbor(document), options);
    // A refused decode returns no holder, so its readInPlace is reported as false whatever was
    // read before the error.
    if (!holder.ok()) return Outcome{false, {}, {}, false, std::to_string(holder.error().code()) + " " + holder.error().description()};
    return Outcome{true, (*holder)->stamp, (*holder)->again, (*holder)->readInPlace, {}};
}

}  // namespace

TEST(ObjectInPlaceTests, AStampReadInPlaceGivesWhatDecodingItGivesAndIsReadInPlaceOnlyWhereNothingCouldTell) {
    Limits shallow;
    // Leaves room for the holder but not for the stamp one level below it, so reading in place
    // must keep to the same depth limit as decoding.
    shallow.maxDepth = 1;
    struct Case {
        const char* what;
        json document;
        bool expectedOk;
        std::optional<std::int64_t> expectedStamp;
        // Checked only in rows that succeed; in rows expecting a refusal the value has no effect.
        bool expectedInPlace;
        StampDecoder stampDecoder = StampDecoder::ofTheClass;
        Hook hook = Hook::none;
        Limits limits = {};
    };
    const json stamp42 = stampEntry({{"ticks", 42}});
    // Rows that expect 42 in place have nothing that could see the object being made. The rows of
    // 420 and 43 have a decoder or hook that changes the result, so there the object must really
    // be decoded. The refusals cover bad ticks, a wrong class, a cycle back to the holder and
    // malformed references.
    const Case cases[] = {
        {"a stamp", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), true, 42, true},
        {"the most negative ticks", archiveOf({{"stamp", {{"$ref", 1}}}}, {stampEntry({{"ticks", INT64_MIN}})}), true, INT64_MIN, true},
        {"one stamp under both keys", archiveOf({{"stamp", {{"$ref", 1}}}, {"again", {{"$ref", 1}}}}, {stamp42}), true, 42, true},
        {"absent", archiveOf(json::object(), {stamp42}), true, std::nullopt, false},
        {"nil", archiveOf({{"stamp", nullptr}}, {stamp42}), true, std::nullopt, false},
        {"a stamp without ticks", archiveOf({{"stamp", {{"$ref", 1}}}}, {stampEntry(json::object())}), false, std::nullopt, false},
        {"ticks as text", archiveOf({{"stamp", {{"$ref", 1}}}}, {stampEntry({{"ticks", "42"}})}), false, std::nullopt, false},
        {"ticks past 64 bits", archiveOf({{"stamp", {{"$ref", 1}}}}, {stampEntry({{"ticks", UINT64_MAX}})}), false, std::nullopt, false},
        {"a leaf where a stamp is asked for", archiveOf({{"stamp", {{"$ref", 1}}}}, {{{"$class", "Test.Leaf"}, {"$keys", {{"name", "x"}}}}}),
         false, std::nullopt, false},
        {"the holder itself", archiveOf({{"stamp", {{"$ref", 0}}}}, {}), false, std::nullopt, false},
        {"a reference past the table", archiveOf({{"stamp", {{"$ref", 2}}}}, {stamp42}), false, std::nullopt, false},
        {"a reference with another key", archiveOf({{"stamp", {{"$ref", 1}, {"x", 0}}}}, {stamp42}), false, std::nullopt, false},
        {"a negative reference", archiveOf({{"stamp", {{"$ref", -1}}}}, {stamp42}), false, std::nullopt, false},
        {"a number", archiveOf({{"stamp", 42}}, {stamp42}), false, std::nullopt, false},
        {"a stamp of a hand-written decoder", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), true, 420, false,
         StampDecoder::handWritten},
        {"a substitution hook", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), true, 43, false, StampDecoder::ofTheClass,
         Hook::everyObject},
        {"a hook for other stand-ins", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), true, 42, true, StampDecoder::ofTheClass,
         Hook::otherStandInsOnly},
        {"a hook for stamps as stand-ins", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), true, 43, false, StampDecoder::ofTheClass,
         Hook::stampsAsStandIns},
        {"at the depth limit", archiveOf({{"stamp", {{"$ref", 1}}}}, {stamp42}), false, std::nullopt, false, StampDecoder::ofTheClass,
         Hook::none, shallow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same document is decoded both ways under the same settings. Comparing the two with
        // each other finds a difference even where the expected values in the row say nothing, as
        // for the error text and the second key.
        const Outcome inPlace = decoded(c.document, Reading::inPlace, c.stampDecoder, c.hook, c.limits);
        const Outcome asObject = decoded(c.document, Reading::asObject, c.stampDecoder, c.hook, c.limits);
        EXPECT_EQ(inPlace.ok, asObject.ok);
        EXPECT_EQ(inPlace.error, asObject.error);
        EXPECT_EQ(inPlace.stamp, asObject.stamp);
        EXPECT_EQ(inPlace.again, asObject.again);
        EXPECT_EQ(inPlace.ok, c.expectedOk) << inPlace.error;
        EXPECT_EQ(inPlace.stamp, c.expectedStamp);
        if (c.expectedOk) {
            EXPECT_EQ(inPlace.readInPlace, c.expectedInPlace);
        }
        // Guards the baseline: had it read in place too, the comparison above would prove nothing.
        EXPECT_FALSE(asObject.readInPlace);
    }
}

TEST(ObjectInPlaceTests, TextArraysAreReadDirectlyOnlyWhenEveryElementIsText) {
    struct Case {
        const char* what;
        json value;  // under key "v"; null stands for an absent key
        // Empty means decodeTexts declined the value. An empty array is still an array of texts
        // and gives an empty vector instead.
        std::optional<std::vector<std::string>> expected;
    };
    // One element that is not text makes the whole array decline: "a" followed by 1 gives no texts
    // at all, not a vector holding "a".
    const Case cases[] = {
        {"texts", json::array({"a", "", "sp\xC3\xA4t"}), std::vector<std::string>{"a", "", "sp\xC3\xA4t"}},
        {"no elements", json::array(), std::vector<std::string>{}},
        {"absent", nullptr, std::nullopt},
        {"a text", "a", std::nullopt},
        {"a number among texts", json::array({"a", 1}), std::nullopt},
        {"an array among texts", json::array({"a", json::array({"b"})}), std::nullopt},
        {"a dictionary", json{{"$dict", {{"a", "b"}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json keys = json::object();
        if (!c.value.is_null()) keys["v"] = c.value;
        const json document{{"$archiver", "QuorinKeyedArchive"},
                            {"$version", 1},
                            {"$top", {{"$ref", 0}}},
                            {"$objects", {{{"$class", "Test.Bag"}, {"$keys", keys}}}}};
        auto o = options({"Test.Bag"});
        // The outer optional tells whether the probe ran, the inner one whether decodeTexts gave
        // an array. Without the outer one, a probe that never ran would pass for every row that
        // expects no texts.
        std::optional<std::optional<std::vector<std::string>>> texts;
        // Captures texts by reference, so the answer can be looked at only after unarchive has
        // run.
        o.context = Probe([&](const Decoder& decoder) { texts = decoder.decodeTexts("v"); });
        ASSERT_TRUE(unarchive(json::to_cbor(document), o).ok());
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(*texts, c.expected);
    }
}
