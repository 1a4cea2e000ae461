// The frozen wire format (golden file) and hostile input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "ArchiveFixtures.h"
#include "platform/archive/Archive.h"

using namespace archivetest;
using nlohmann::json;

namespace {

// The build has to define QUORIN_TEST_DATA_DIR as a string literal, since it is joined to the file
// name by literal concatenation.
const char* const kGoldenPath = QUORIN_TEST_DATA_DIR "/keyed-archive-v1.cbor";

// Every kind of value the format knows, with fixed contents.
std::shared_ptr<Pair> goldenGraph() {
    auto leaf = std::make_shared<Leaf>("golden");
    auto bag = std::make_shared<Bag>();
    // The lambda holds its own reference to the leaf, because it runs inside archive(), after this
    // function has returned.
    bag->write = [leaf](Encoder& e) {
        e.encodeBool("bool", true);
        e.encodeInt64("int", -70000);
        // This is 2^64 - 1, which no signed 64-bit integer can hold, so it needs the unsigned kind
        // of integer.
        e.encodeUInt64("unsigned", 18446744073709551615ULL);
        e.encodeFloat("float", 1.5f);
        e.encodeDouble("double", 0.1);
        e.encodeString("string", "sp\xC3\xA4t");
        e.encodeData("data", Bytes{0xDE, 0xAD});
        e.encodeNil("nil");
        e.encodeItem("array", ItemArray{Item(std::int64_t{1}), Item(CodablePtr(leaf))});
        e.encodeItem("dict", ItemDictionary{{"k", Item("v")}});
        // The members are given with z before a on purpose: the wire format sorts them, so the
        // golden bytes show whether the writer does.
        e.encodeJSON("json", nlohmann::ordered_json::parse(R"({"z":1,"a":[null,false]})"));
    };
    auto pair = std::make_shared<Pair>();
    // The same leaf is reached three times, here, through second and in the bag's array, yet is
    // stored once. The objects are numbered as they are first met: the pair is 0, the leaf 1 and
    // the bag 2.
    pair->first = leaf;
    pair->second = leaf;
    pair->next = bag;
    return pair;
}

Bytes readFile(const char* path) {
    // A file that cannot be opened gives empty bytes and no error, so callers that would pass on
    // empty input have to check the size themselves.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes cbor(const json& document) { return json::to_cbor(document); }

// nlohmann reads a brace list as an object when each element is a pair starting with a string, and
// as an array otherwise, so {{"$ref", 0}} is a map with one member. The parameters are json values
// so that a case can put a wrong type in any of these places, such as the text "1" for the
// version.
json envelope(json top, json objects, json version = 1) {
    return json{{"$archiver", "QuorinKeyedArchive"}, {"$version", version}, {"$top", top}, {"$objects", objects}};
}

json leafEntry(const std::string& name) { return json{{"$class", "Test.Leaf"}, {"$keys", {{"name", name}}}}; }

// A decode that succeeds fails the calling test, and a default error is returned so that its
// remaining checks still run. EXPECT is needed because the ASSERT macros return without a value
// and cannot be used in a function that returns one.
quorin::Error decodeError(const Bytes& bytes, AllowedClasses allowed = {"Test.Leaf", "Test.Pair"}, Limits limits = {}) {
    auto o = options(std::move(allowed));
    o.limits = limits;
    auto decoded = unarchive(bytes, o);
    EXPECT_FALSE(decoded.ok());
    return decoded.ok() ? quorin::Error() : decoded.error();
}

}  // namespace

TEST(ArchiveFormatTests, EncodingMatchesTheGoldenFile) {
    auto bytes = archive(goldenGraph());
    ASSERT_TRUE(bytes.ok());
    // With this variable set, the golden file is replaced by the present output before the
    // comparison, so the run no longer tells whether the format changed. The assertion above keeps
    // a failed encode from overwriting it. The stream is a temporary, closed at the end of its
    // statement, so readFile() below sees the whole file.
    if (std::getenv("QUORIN_WRITE_GOLDEN")) {
        std::ofstream(kGoldenPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    EXPECT_EQ(*bytes, readFile(kGoldenPath));
}

TEST(ArchiveFormatTests, GoldenFileHasTheDocumentedShape) {
    const json expected = {
        {"$archiver", "QuorinKeyedArchive"},
        {"$version", 1},
        {"$top", {{"$ref", 0}}},
        {"$objects",
         {{{"$class", "Test.Pair"},
           {"$keys", {{"first", {{"$ref", 1}}}, {"second", {{"$ref", 1}}}, {"next", {{"$ref", 2}}}}}},
          leafEntry("golden"),
          {{"$class", "Test.Bag"},
           {"$keys",
            {{"bool", true},
             {"int", -70000},
             {"unsigned", 18446744073709551615ULL},
             {"float", 1.5},
             {"double", 0.1},
             {"string", "sp\xC3\xA4t"},
             {"data", json::binary({0xDE, 0xAD})},
             {"nil", nullptr},
             {"array", {1, {{"$ref", 1}}}},
             {"dict", {{"$dict", {{"k", "v"}}}}},
             {"json", {{"$json", {{"a", {nullptr, false}}, {"z", 1}}}}}}}}}},
    };
    // This reads the file with nlohmann's CBOR parser, so the shape is checked without relying on
    // unarchive(). A json object sorts its members itself, so the order of keys on the wire is
    // left to the byte comparison in the test above.
    EXPECT_EQ(json::from_cbor(readFile(kGoldenPath)), expected);
}

TEST(ArchiveFormatTests, GoldenFileDecodes) {
    auto o = options({"Test.Pair"});
    std::vector<std::string> keys;
    o.context = Probe([&](const Decoder& d) {
        keys = d.keys();
        EXPECT_EQ(*d.decodeInt32("int"), -70000);
        EXPECT_EQ(*d.decodeFloat("float"), 1.5f);
        EXPECT_TRUE(d.isNil("nil"));
        // The first star opens the Result, the second the optional inside it. ordered_json
        // compares members in order, so this also checks that z, a as encoded comes back as a, z.
        EXPECT_EQ(**d.decodeJSON("json"), nlohmann::ordered_json::parse(R"({"a":[null,false],"z":1})"));
    });
    auto decoded = unarchiveAs<Pair>(readFile(kGoldenPath), o);
    ASSERT_FALSE(decoded.ok());  // the bag inside is not on the pair's allow-list
    EXPECT_EQ(decoded.error().code(), kClassNotAllowed);

    // Decoded as the top-level bag's neighbour: ask for the pair's links only.
    auto leafOnly = readFile(kGoldenPath);
    auto doc = json::from_cbor(leafOnly);
    // Object 2 is the bag. As the root it is no longer subject to the pair's allow-list, so
    // allowing Test.Bag in the options is enough for the probe to run. The pair stays in the table
    // with nothing referring to it, which does not make the archive fail.
    doc["$top"] = {{"$ref", 2}};
    auto bagOptions = options({"Test.Bag"});
    bagOptions.context = o.context;
    ASSERT_TRUE(unarchive(json::to_cbor(doc), bagOptions).ok());
    // There is one name for each encode call in goldenGraph(); the nil key counts too, because nil
    // is stored and not left out. An empty list would mean that the probe never ran.
    EXPECT_EQ(keys.size(), 11u);
}

TEST(ArchiveFormatTests, EveryTruncationIsAnError) {
    const Bytes full = readFile(kGoldenPath);
    // Without this check an unreadable golden file would leave the loop nothing to do, and the
    // test would pass.
    ASSERT_GT(full.size(), 20u);
    for (std::size_t length = 0; length < full.size(); ++length) {
        Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        auto decoded = unarchive(prefix, options({"Test.Pair", "Test.Leaf", "Test.Bag"}));
        ASSERT_FALSE(decoded.ok()) << length;
        // The code matters as well as the failure: kMalformed shows that the cut itself was
        // noticed, and not a class or a reference further on.
        EXPECT_EQ(decoded.error().code(), kMalformed) << length;
    }
}

TEST(ArchiveFormatTests, HostileDocumentsAreErrors) {
    Bytes deepArrays(100000, 0x81);  // arrays of one element, nested
    // The integer 0 completes the innermost array, so the input is well-formed CBOR and only the
    // depth limit can refuse it.
    deepArrays.push_back(0x00);
    Bytes taggedItem = {0xC1, 0x00};  // a CBOR tag
    Bytes intKeyMap = {0xA1, 0x01, 0x02};  // a map with an integer key
    json selfContaining = envelope({{"$ref", 0}}, {{{"$class", "Test.Pair"}, {"$keys", {{"first", {{"$ref", 0}}}}}}});
    // Object 0 links to 1 through first, and 1 links back to 0 through next, so neither can be
    // finished before the other.
    json loop = envelope({{"$ref", 0}}, {{{"$class", "Test.Pair"}, {"$keys", {{"first", {{"$ref", 1}}}}}},
                                         {{"$class", "Test.Pair"}, {"$keys", {{"next", {{"$ref", 0}}}}}}});
    json chain = json::array();
    // Pairs 0 to 79 each link to the next index, ending at the leaf with index 80. The nesting is
    // by reference only and the CBOR stays shallow, so kTooDeep has to come from following the
    // links, not from parsing.
    for (int i = 0; i < 80; ++i) chain.push_back({{"$class", "Test.Pair"}, {"$keys", {{"next", {{"$ref", i + 1}}}}}});
    chain.push_back(leafEntry("end"));

    struct Case {
        const char* what;
        Bytes bytes;
        std::int64_t code;
    };
    // The rows fail at different stages: the CBOR itself, the envelope, the object table, then the
    // links and values. "entry without class" carries an extra member x so that it still has two
    // keys, which leaves the absent class as the reason. A reference of -1 is a type mismatch
    // because indexes are unsigned, whereas 3 has the right type but points past a table of one.
    const Case cases[] = {
        {"empty", {}, kMalformed},
        {"not CBOR", {0xFF, 0xFF, 0x00}, kMalformed},
        {"deep arrays", deepArrays, kTooDeep},
        {"tag", taggedItem, kMalformed},
        {"integer map key", intKeyMap, kMalformed},
        {"not a map", cbor(json::array({1, 2})), kMalformed},
        {"other archiver", cbor(json{{"$archiver", "x"}, {"$version", 1}, {"$top", nullptr}, {"$objects", json::array()}}), kMalformed},
        {"newer version", cbor(envelope(nullptr, json::array(), 2)), kUnsupportedVersion},
        {"version as text", cbor(envelope(nullptr, json::array(), "1")), kMalformed},
        {"no objects", cbor(json{{"$archiver", "QuorinKeyedArchive"}, {"$version", 1}, {"$top", nullptr}}), kMalformed},
        {"reference past the table", cbor(envelope({{"$ref", 3}}, json::array({leafEntry("a")}))), kBadReference},
        {"negative reference", cbor(envelope({{"$ref", -1}}, json::array({leafEntry("a")}))), kTypeMismatch},
        {"entry without class", cbor(envelope({{"$ref", 0}}, {{{"$keys", json::object()}, {"x", 1}}})), kMalformed},
        {"class name not text", cbor(envelope({{"$ref", 0}}, {{{"$class", 5}, {"$keys", json::object()}}})), kMalformed},
        {"keys not a map", cbor(envelope({{"$ref", 0}}, {{{"$class", "Test.Leaf"}, {"$keys", json::array()}}})), kMalformed},
        {"leaf name not text", cbor(envelope({{"$ref", 0}}, {{{"$class", "Test.Leaf"}, {"$keys", {{"name", 5}}}}})), kTypeMismatch},
        {"object contains itself", cbor(selfContaining), kCycle},
        {"two objects in a loop", cbor(loop), kCycle},
        {"objects nested too deep", cbor(envelope({{"$ref", 0}}, chain)), kTooDeep},
    };
    for (const auto& c : cases) {
        // The default allow-list covers both classes used in the table, so no row is refused
        // merely for its class.
        auto error = decodeError(c.bytes);
        EXPECT_EQ(error.domain(), kArchiveErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.description();
    }
}

// An object entry is read by its keys whatever order they were sent in; an entry that lacks one of
// them, or holds a near miss of one, is refused as lacking that one.
TEST(ArchiveFormatTests, AnObjectEntryIsReadByItsTwoKeysInAnyOrder) {
    using ordered = nlohmann::ordered_json;
    const auto entry = [](std::initializer_list<std::pair<const char*, ordered>> members) {
        ordered object = ordered::object();
        // ordered_json keeps members in the order they are added, and so does its CBOR. A plain
        // json would sort them, and the rows that send the keys first would no longer differ from
        // the others.
        for (const auto& [key, value] : members) object[key] = value;
        return object;
    };
    const ordered keys = {{"name", "a"}};
    struct Case {
        const char* what;
        ordered object;
        const char* refusal;  // nullptr: decodes as the leaf "a"
    };
    // The wrong names are chosen by where they sort and by their length, so a reader that went by
    // position, or compared only part of a name, would accept one of them. When both keys are
    // wrong the class is the one reported. Three members are refused for their number, although
    // both required keys are present.
    const Case cases[] = {
        {"class, then keys", entry({{"$class", "Test.Leaf"}, {"$keys", keys}}), nullptr},
        {"keys, then class", entry({{"$keys", keys}, {"$class", "Test.Leaf"}}), nullptr},
        {"a key that sorts before the class", entry({{"$a", "Test.Leaf"}, {"$keys", keys}}), "an object has no class name"},
        {"a key that sorts between", entry({{"$class", "Test.Leaf"}, {"$d", keys}}), "an object has no key map"},
        {"a key that sorts after both", entry({{"$class", "Test.Leaf"}, {"$z", keys}}), "an object has no key map"},
        {"the class key one byte short", entry({{"$clas", "Test.Leaf"}, {"$keys", keys}}), "an object has no class name"},
        {"the keys key one byte long", entry({{"$class", "Test.Leaf"}, {"$keyss", keys}}), "an object has no key map"},
        {"neither key", entry({{"$b", "Test.Leaf"}, {"$c", keys}}), "an object has no class name"},
        {"a third key", entry({{"$class", "Test.Leaf"}, {"$keys", keys}, {"$more", 1}}), "an object entry is not a map of two keys"},
        {"a class that is not text, keys first", entry({{"$keys", keys}, {"$class", 1}}), "an object has no class name"},
        {"keys that are not a map, keys first", entry({{"$keys", "a"}, {"$class", "Test.Leaf"}}), "an object has no key map"},
    };
    for (const auto& c : cases) {
        const ordered archived = {{"$archiver", "QuorinKeyedArchive"}, {"$version", 1}, {"$top", {{"$ref", 0}}}, {"$objects", {c.object}}};
        const auto decoded = unarchive(ordered::to_cbor(archived), options({"Test.Leaf"}));
        if (!c.refusal) {
            ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error().description();
            const auto* leaf = dynamic_cast<const Leaf*>(decoded->get());
            ASSERT_TRUE(leaf) << c.what;
            EXPECT_EQ(leaf->name, "a") << c.what;
            continue;
        }
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.error().code(), kMalformed) << c.what;
        // All the refusals share one code, so only the message shows which of the two keys was
        // found lacking.
        EXPECT_EQ(decoded.error().description(), std::string("Malformed archive: ") + c.refusal) << c.what;
    }
}

namespace {

// A bag archive whose `place` (its key "v", or its whole key map) holds the raw CBOR given.
enum class Place { value, keyMap };
// Encodes a valid archive with a marker text, then swaps the marker's bytes for the raw ones. The
// search covers the marker's head byte too: 11 characters encode as 0x6B and the text, 12 bytes in
// all. No length needs adjusting, because CBOR maps and arrays state how many items they hold, not
// how many bytes; raw must therefore be one complete item if the archive is to stay well-formed.
Bytes bagWith(const Bytes& raw, Place place = Place::value) {
    const std::string marker = "@@spliced@@";
    json bag = place == Place::value ? json{{"$class", "Test.Bag"}, {"$keys", {{"v", marker}}}} : json{{"$class", "Test.Bag"}, {"$keys", marker}};
    Bytes bytes = cbor(envelope({{"$ref", 0}}, json::array({bag})));
    Bytes encodedMarker = cbor(json(marker));
    auto at = std::search(bytes.begin(), bytes.end(), encodedMarker.begin(), encodedMarker.end());
    EXPECT_NE(at, bytes.end());
    // erase() invalidates the old position, so the insertion uses the one it returns.
    at = bytes.erase(at, at + static_cast<std::ptrdiff_t>(encodedMarker.size()));
    bytes.insert(at, raw.begin(), raw.end());
    return bytes;
}

}  // namespace

// Forms the writer never uses but CBOR allows: other integer and float widths, indefinite lengths,
// unsorted and repeated map keys (the last one wins).
TEST(ArchiveFormatTests, EveryCborFormOfAValueReadsTheSame) {
    struct Case {
        const char* what;
        Bytes raw;
        Item expected;
    };
    // A CBOR head byte has the type in its top three bits and a length or value in the rest.
    // Negative integers are stored as -1 - n, so 0x38 0x63 is -1 - 99 = -100. The half float
    // 0x0001 is the smallest subnormal, 2^-24. 0x7F, 0x5F, 0x9F and 0xBF open text, data, an array
    // and a map of indefinite length, and 0xFF closes them.
    const Case cases[] = {
        {"integer in eight bytes", {0x1B, 0, 0, 0, 0, 0, 0, 0, 5}, Item(std::int64_t{5})},
        {"negative in one byte", {0x38, 0x63}, Item(std::int64_t{-100})},
        {"half float", {0xF9, 0x3C, 0x00}, Item(1.0)},
        {"negative half float", {0xF9, 0xC0, 0x00}, Item(-2.0)},
        {"subnormal half float", {0xF9, 0x00, 0x01}, Item(5.960464477539063e-8)},
        {"single float", {0xFA, 0x3F, 0xC0, 0x00, 0x00}, Item(1.5)},
        {"text in chunks", {0x7F, 0x62, 'a', 'b', 0x61, 'c', 0xFF}, Item("abc")},
        {"data in chunks", {0x5F, 0x41, 0x01, 0x42, 0x02, 0x03, 0xFF}, Item(Bytes{1, 2, 3})},
        {"array of indefinite length", {0x9F, 0x01, 0x02, 0xFF}, Item(ItemArray{Item(std::int64_t{1}), Item(std::int64_t{2})})},
        {"dictionary of indefinite length", {0xA1, 0x65, '$', 'd', 'i', 'c', 't', 0xBF, 0x61, 'a', 0x01, 0xFF},
         Item(ItemDictionary{{"a", Item(std::int64_t{1})}})},
        {"dictionary with a key sent in chunks", {0xA1, 0x65, '$', 'd', 'i', 'c', 't', 0xA1, 0x7F, 0x61, 'a', 0x61, 'b', 0xFF, 0x01},
         Item(ItemDictionary{{"ab", Item(std::int64_t{1})}})},
        {"dictionary with unsorted and repeated keys",
         {0xA1, 0x65, '$', 'd', 'i', 'c', 't', 0xA3, 0x61, 'b', 0x02, 0x61, 'a', 0x01, 0x61, 'b', 0x03},
         Item(ItemDictionary{{"a", Item(std::int64_t{1})}, {"b", Item(std::int64_t{3})}})},
    };
    for (const auto& c : cases) {
        // A bag decodes successfully whatever its probe finds, so a failed read shows only in this
        // staying empty.
        std::optional<Item> seen;
        auto o = options({"Test.Bag"});
        o.context = Probe([&](const Decoder& d) {
            // None of the values holds an object reference, so an empty allow-list is enough.
            auto item = d.decodeItem("v", {});
            if (item.ok()) seen = **item;
        });
        auto decoded = unarchive(bagWith(c.raw), o);
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error().description();
        ASSERT_TRUE(seen.has_value()) << c.what;
        EXPECT_EQ(*seen, c.expected) << c.what;
    }
}

TEST(ArchiveFormatTests, AKeyMapOutOfOrderOrWithRepeatedKeysIsReadByKey) {
    // {"z": 1, "a": 2, "z": 3}
    const Bytes keys = {0xA3, 0x61, 'z', 0x01, 0x61, 'a', 0x02, 0x61, 'z', 0x03};
    std::vector<std::string> names;
    // Zero is not a value in the map, so a read that failed cannot pass for one that worked.
    std::int64_t z = 0, a = 0;
    auto o = options({"Test.Bag"});
    o.context = Probe([&](const Decoder& d) {
        names = d.keys();
        z = d.decodeInt64("z").valueOr(0);
        a = d.decodeInt64("a").valueOr(0);
    });
    ASSERT_TRUE(unarchive(bagWith(keys, Place::keyMap), o).ok());
    // Three entries were sent, but the repeated z is listed once, and the names come back sorted.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(z, 3);
}

namespace {

// A CBOR map of the entries in the order given, repeated keys included; values below 24.
Bytes keyMapOf(const std::vector<std::pair<std::string, std::uint8_t>>& entries) {
    // The bytes are put together by hand because an nlohmann object cannot hold the same key
    // twice.
    Bytes bytes;
    // A head byte can hold a count up to 23 itself, so three entries start with 0xA3. From 24 on,
    // 0xB8 announces the count in the next byte: 40 entries start with 0xB8 0x28. One byte limits
    // this form to 255 entries.
    if (entries.size() < 24) {
        bytes.push_back(static_cast<std::uint8_t>(0xA0 + entries.size()));
    } else {
        bytes.push_back(0xB8);
        bytes.push_back(static_cast<std::uint8_t>(entries.size()));
    }
    for (const auto& [key, value] : entries) {
        // Text of fewer than 24 bytes has its length in the head, so "ab" starts with 0x62; longer
        // keys would need another form. The value below needs no head, since an integer under 24
        // is its own encoding.
        bytes.push_back(static_cast<std::uint8_t>(0x60 + key.size()));
        bytes.insert(bytes.end(), key.begin(), key.end());
        bytes.push_back(value);
    }
    return bytes;
}

}  // namespace

// A key map sent in order is taken as sent and any other is sorted: the order is that of the
// keys' bytes read as unsigned (a byte above 0x7F after every ASCII one, a prefix before its
// extensions), the same key sent twice keeps its last value, and every key is found whether the
// map is searched entry by entry or by halves.
TEST(ArchiveFormatTests, KeyMapsAreOrderedByUnsignedBytesWithTheLastOfARepeatedKey) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint8_t>> sent;
        std::vector<std::pair<std::string, std::int64_t>> read;
    };
    std::vector<Case> cases = {
        {"in order, with a prefix and a byte above 0x7F",
         {{"a", 1}, {"ab", 2}, {"b", 3}, {"\xC3\xA9", 4}},
         {{"a", 1}, {"ab", 2}, {"b", 3}, {"\xC3\xA9", 4}}},
        {"a byte above 0x7F sent first", {{"\xC3\xA9", 4}, {"a", 1}}, {{"a", 1}, {"\xC3\xA9", 4}}},
        {"an extension sent before its prefix", {{"ab", 2}, {"a", 1}}, {{"a", 1}, {"ab", 2}}},
        {"a key repeated in order", {{"a", 1}, {"a", 2}, {"b", 3}}, {{"a", 2}, {"b", 3}}},
        {"a key repeated last", {{"a", 1}, {"b", 3}, {"a", 5}}, {{"a", 5}, {"b", 3}}},
    };
    // Past the size where maps are searched by halves, in order and reversed.
    Case large{"40 keys in order", {}, {}};
    for (int i = 0; i < 40; ++i) {
        // The first 20 keys are the letters A to T, the other 20 are 0xC3 followed by 0x94 to
        // 0xA7, each a valid two-byte UTF-8 character. Compared as signed bytes, 0xC3 would be
        // negative and sort before A, which would break the expected order.
        const std::string key = i < 20 ? std::string(1, static_cast<char>('A' + i)) : "\xC3" + std::string(1, static_cast<char>(0x80 + i));
        large.sent.emplace_back(key, static_cast<std::uint8_t>(i % 24));
        large.read.emplace_back(key, i % 24);
    }
    cases.push_back(large);
    Case reversed = large;
    reversed.what = "40 keys reversed";
    // Only the entries sent are reversed; the expected reading stays, since names come back in
    // byte order either way.
    std::reverse(reversed.sent.begin(), reversed.sent.end());
    cases.push_back(reversed);

    for (const auto& c : cases) {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::int64_t>> read;
        auto o = options({"Test.Bag"});
        o.context = Probe([&](const Decoder& d) {
            names = d.keys();
            // -2 marks a listed name that contains() denies and -1 a value that could not be read;
            // the values sent are 0 to 23, so neither can be mistaken for one.
            for (const auto& name : names) read.emplace_back(name, d.contains(name) ? d.decodeInt64(name).valueOr(-1) : -2);
        });
        ASSERT_TRUE(unarchive(bagWith(keyMapOf(c.sent), Place::keyMap), o).ok()) << c.what;
        EXPECT_EQ(read, c.read) << c.what;
    }
}

TEST(ArchiveFormatTests, EveryKeyOfAKeyMapIsFoundAndNoOtherWhateverTheMapsSize) {
    // Small maps are searched one way and large ones another: every size across the change, keys
    // of several lengths written in reverse order, and absent keys that share a present key's
    // length, extend it or are its prefix.
    for (std::size_t size = 1; size <= 40; ++size) {
        SCOPED_TRACE("map of " + std::to_string(size) + " keys");
        std::vector<std::string> names;
        nlohmann::ordered_json keyMap = nlohmann::ordered_json::object();
        for (std::size_t i = size; i-- > 0;) {
            // Each key repeats a letter of its own one to four times, so no two are equal: i = 5
            // gives "FF" with the value 105. Counting down puts the keys on the wire in reverse
            // order.
            names.push_back(std::string(1 + i % 4, static_cast<char>('A' + i)));
            keyMap[names.back()] = i + 100;
        }
        const Bytes keys = nlohmann::ordered_json::to_cbor(keyMap);
        std::vector<std::string> absent = {""};
        for (const auto& name : names) {
            // For "FF" this adds "FF!", "F~" and "F". No key contains ! or ~, and each letter is
            // used at one length only, so none of these can be a present key.
            absent.push_back(name + "!");
            absent.push_back(name.substr(0, name.size() - 1) + "~");
            if (name.size() > 1) absent.push_back(name.substr(0, name.size() - 1));
        }
        std::vector<std::int64_t> found;
        std::vector<std::string> foundAbsent;
        auto o = options({"Test.Bag"});
        o.context = Probe([&](const Decoder& d) {
            for (const auto& name : names) found.push_back(d.contains(name) ? d.decodeInt64(name).valueOr(-1) : -1);
            for (const auto& name : absent) {
                if (d.contains(name)) foundAbsent.push_back(name);
            }
        });
        ASSERT_TRUE(unarchive(bagWith(keys, Place::keyMap), o).ok());
        std::vector<std::int64_t> expected;
        for (std::size_t i = size; i-- > 0;) expected.push_back(static_cast<std::int64_t>(i + 100));
        EXPECT_EQ(found, expected);
        EXPECT_EQ(foundAbsent, std::vector<std::string>{});
    }
}

TEST(ArchiveFormatTests, AKeyIsToldApartFromKeysOfItsLengthThatDifferInAnyOneByte) {
    // Keys of one length are compared a word at a time, the last word overlapping: for every length
    // up to three words, a key and its variants changed in one byte at each place are each found
    // with their own value, and variants changed otherwise are not found.
    for (std::size_t length = 1; length <= 25; ++length) {
        SCOPED_TRACE("keys of " + std::to_string(length) + " bytes");
        std::string key;
        for (std::size_t i = 0; i < length; ++i) key.push_back(static_cast<char>('a' + i % 26));
        std::vector<std::string> present = {key};
        std::vector<std::string> absent;
        // For length 3 the present keys are abc, Zbc, aZc and abZ, and the absent ones Ybc, aYc
        // and abY. The base key has only lower-case letters, so each variant really differs from
        // it in one byte.
        for (std::size_t at = 0; at < length; ++at) {
            present.push_back(key);
            present.back()[at] = 'Z';
            absent.push_back(key);
            absent.back()[at] = 'Y';
        }
        nlohmann::ordered_json keyMap = nlohmann::ordered_json::object();
        // Each key's value is its position in the list, so a lookup that lands on a similar key
        // returns a wrong number and is noticed.
        for (std::size_t i = 0; i < present.size(); ++i) keyMap[present[i]] = i;
        std::vector<std::int64_t> found;
        std::vector<std::string> foundAbsent;
        auto o = options({"Test.Bag"});
        o.context = Probe([&](const Decoder& d) {
            for (const auto& name : present) found.push_back(d.contains(name) ? d.decodeInt64(name).valueOr(-2) : -1);
            for (const auto& name : absent) {
                if (d.contains(name)) foundAbsent.push_back(name);
            }
        });
        ASSERT_TRUE(unarchive(bagWith(nlohmann::ordered_json::to_cbor(keyMap), Place::keyMap), o).ok());
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < present.size(); ++i) expected.push_back(static_cast<std::int64_t>(i));
        EXPECT_EQ(found, expected);
        EXPECT_EQ(foundAbsent, std::vector<std::string>{});
    }
}

TEST(ArchiveFormatTests, CborOutsideTheFormatIsMalformed) {
    struct Case {
        const char* what;
        Bytes raw;
    };
    // Some rows are well-formed CBOR that the format does not use, such as undefined or a tag;
    // others break CBOR's own rules. The long text claims 2^64 - 16 bytes, so adding its length to
    // a position could wrap around. The long array claims over four billion elements and supplies
    // one, so its count cannot be trusted for reserving memory.
    const Case cases[] = {
        {"undefined", {0xF7}},
        {"one-byte simple value", {0xF8, 0x20}},
        {"break outside a container", {0xFF}},
        {"reserved length", {0x1C}},
        {"integer of indefinite length", {0x1F}},
        {"chunk of another type", {0x7F, 0x41, 'a', 0xFF}},
        {"chunk of indefinite length", {0x7F, 0x7F, 0x61, 'a', 0xFF, 0xFF}},
        {"text longer than the input", {0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 'a'}},
        {"array longer than the input", {0x9B, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"tagged value", {0xC0, 0x61, 'a'}},
    };
    for (const auto& c : cases) {
        // No probe is set, so nothing asks for the key v: the refusal has to come from parsing the
        // document, not from reading the value.
        auto error = decodeError(bagWith(c.raw), {"Test.Bag"});
        EXPECT_EQ(error.code(), kMalformed) << c.what << ": " << error.description();
    }
    Bytes trailing = cbor(envelope(nullptr, json::array()));
    // The extra byte is a complete item, the integer 0, so the input is refused for going on after
    // the root map and not for being cut short.
    trailing.push_back(0x00);
    auto decoded = unarchive(trailing, options({"Test.Bag"}));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().code(), kMalformed);
}

TEST(ArchiveFormatTests, JsonHoldingBytesIsRefusedOnDecode) {
    json bag = {{"$class", "Test.Bag"}, {"$keys", {{"json", {{"$json", {{"a", json::binary({1})}}}}}}}};
    auto o = options({"Test.Bag"});
    // It starts as a success so that the check below fails if the probe never runs.
    quorin::Result<std::optional<nlohmann::ordered_json>> seen = std::optional<nlohmann::ordered_json>();
    o.context = Probe([&](const Decoder& d) { seen = d.decodeJSON("json"); });
    // The archive as a whole still decodes: bytes inside a JSON value are refused when that key is
    // read as JSON.
    ASSERT_TRUE(unarchive(cbor(envelope({{"$ref", 0}}, json::array({bag}))), o).ok());
    ASSERT_FALSE(seen.ok());
    EXPECT_EQ(seen.error().code(), kNotJSON);
}

TEST(ArchiveFormatTests, LimitsAreEnforced) {
    const Bytes golden = readFile(kGoldenPath);
    Limits small;
    // One byte under the real size, so the limit is tested right at its edge. Without a limit this
    // allow-list gives kClassNotAllowed, so kTooLarge also shows that the size is checked before
    // the classes.
    small.maxBytes = golden.size() - 1;
    EXPECT_EQ(decodeError(golden, {"Test.Pair"}, small).code(), kTooLarge);
    Limits fewObjects;
    // The golden archive holds three objects, the pair, the leaf and the bag, so two is one too
    // few.
    fewObjects.maxObjects = 2;
    EXPECT_EQ(decodeError(golden, {"Test.Pair"}, fewObjects).code(), kTooLarge);
    Limits shallow;
    shallow.maxDepth = 1;  // the pair's links nest one level deeper
    EXPECT_EQ(decodeError(golden, {"Test.Pair", "Test.Leaf", "Test.Bag"}, shallow).code(), kTooDeep);
}

TEST(ArchiveFormatTests, RandomBytesNeverCrash) {
    // The seed is fixed and the standard defines this generator's output, so a failing round can
    // be repeated.
    std::mt19937 random(12345);
    const Bytes golden = readFile(kGoldenPath);
    for (int round = 0; round < 2000; ++round) {
        Bytes mutated = golden;
        const int flips = 1 + static_cast<int>(random() % 4);
        // The right side of an assignment is evaluated first, so the new byte is drawn before its
        // position. It may equal the old byte, and a position may come up twice, so a round can
        // change fewer bytes than it flips.
        for (int i = 0; i < flips; ++i) mutated[random() % mutated.size()] = static_cast<std::uint8_t>(random());
        auto decoded = unarchive(mutated, options({"Test.Pair", "Test.Leaf", "Test.Bag"}));
        // A round that decodes is accepted too; what is asked of a refusal is only that it carries
        // the archive's own error domain.
        if (!decoded.ok()) {
            EXPECT_EQ(decoded.error().domain(), kArchiveErrorDomain);
        }
    }
}
