// The writer's exact bytes: stored stores and session files must read back unchanged and peers compare
// archives byte for byte, so every archive below must keep the bytes recorded in the fixture (made by
// the earlier writer, which built a JSON tree and converted it). Each output must also be canonical
// CBOR: re-encoding it after a parse gives the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "ArchiveFixtures.h"
#include "platform/archive/Archive.h"

using namespace archivetest;

namespace {

const char* const kFixturePath = QUORIN_TEST_DATA_DIR "/writer-bytes-v1.txt";

// The function is stored and runs later, when archive encodes the bag. By then a case's factory
// has returned, so what its function captures must be held by value. The tests further down may
// capture by reference because they call archive in the same statement.
CodablePtr bagWriting(std::function<void(Encoder&)> write) {
    auto bag = std::make_shared<Bag>();
    bag->write = std::move(write);
    return bag;
}

std::string repeated(std::size_t count, char c = 'x') { return std::string(count, c); }

// A node whose parent link is conditional, as owners point back at their containers.
struct BackLinked : Codable {
    std::string name;
    std::vector<CodablePtr> children;
    std::weak_ptr<const Codable> parent;
    std::weak_ptr<const Codable> sideLink;  // conditional too
    CodablePtr owned;                       // keeps alive what only the side link names
    std::string archiveClassName() const override { return "Test.BackLinked"; }
    // Both conditional links are written before the children, so a link to a child or to a later
    // sibling is made while its target has no place in the archive yet. owned is left out, so an
    // object held just there is not stored through it.
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeString("name", name);
        encoder.encodeConditionalObject("parent", parent.lock());
        encoder.encodeConditionalObject("side", sideLink.lock());
        ItemArray links;
        for (const auto& child : children) links.emplace_back(child);
        encoder.encodeItem("children", links);
        return {};
    }
};

// Writes a key before it returns the error, so the writer has a half-filled object to give up.
struct Failing : Codable {
    std::string archiveClassName() const override { return "Test.Failing"; }
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeString("written before failing", "x");
        return quorin::Error("Test.Failing", 1, "no");
    }
};

// root is a factory, not an object, so the tests can build a fresh graph for each archive they
// make. name is the key in the fixture file: it has to be unique among the cases and free of tabs
// and line breaks.
struct Case {
    std::string name;
    std::function<CodablePtr()> root;
    std::function<CodablePtr(const CodablePtr&)> substitute = {};
};

std::vector<Case> integerCases() {
    std::vector<Case> cases;
    // CBOR keeps 0 to 23 in the head byte, then takes one more byte up to 255, two up to 65535,
    // four up to 4294967295 and eight beyond. A negative n is stored as -1 - n: -24 becomes 23 and
    // fits the head, -25 becomes 24 and needs a byte more, and -256 and -257 straddle the next
    // step as 255 and 256.
    const std::int64_t signedValues[] = {0, 1, 23, 24, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
                                         std::numeric_limits<std::int64_t>::max(), -1, -24, -25, -256, -257,
                                         -65536, -65537, -4294967296LL, -4294967297LL,
                                         std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t v : signedValues) {
        cases.push_back({"int64 " + std::to_string(v), [v] { return bagWriting([v](Encoder& e) { e.encodeInt64("v", v); }); }});
    }
    const std::uint64_t unsignedValues[] = {0, 23, 24, 255, 256, 65535, 65536, 4294967295ULL, 4294967296ULL,
                                            9223372036854775808ULL, std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t v : unsignedValues) {
        cases.push_back({"uint64 " + std::to_string(v), [v] { return bagWriting([v](Encoder& e) { e.encodeUInt64("v", v); }); }});
    }
    cases.push_back({"narrow widths", [] {
                         return bagWriting([](Encoder& e) {
                             e.encodeInt32("i32", std::numeric_limits<std::int32_t>::min());
                             e.encodeInt16("i16", std::numeric_limits<std::int16_t>::max());
                             e.encodeBool("yes", true);
                             e.encodeBool("no", false);
                             e.encodeNil("nil");
                         });
                     }});
    return cases;
}

std::vector<Case> floatCases() {
    struct Named {
        const char* name;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Mixes doubles that a float holds exactly, such as 1.5 and the float limits, with ones it
    // does not, such as 0.1 and twice the float maximum, so a change in how widths are chosen
    // shows in the bytes. NaN is unequal to itself, which comparing recorded bytes avoids.
    const Named doubles[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"one and a half", 1.5},
        {"a tenth", 0.1},
        {"float max", static_cast<double>(std::numeric_limits<float>::max())},
        {"above float max", static_cast<double>(std::numeric_limits<float>::max()) * 2},
        {"float lowest", static_cast<double>(std::numeric_limits<float>::lowest())},
        {"smallest float subnormal", static_cast<double>(std::numeric_limits<float>::denorm_min())},
        {"double subnormal", std::numeric_limits<double>::denorm_min()},
        {"double max", std::numeric_limits<double>::max()},
        {"huge", 1e300},
        {"NaN", nan},
        {"negative NaN", -nan},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"negative infinity", -std::numeric_limits<double>::infinity()},
    };
    std::vector<Case> cases;
    for (const auto& d : doubles) {
        // Copied out because d refers to an element of a local array that is gone when the factory
        // runs.
        const double v = d.value;
        cases.push_back({std::string("double ") + d.name, [v] { return bagWriting([v](Encoder& e) { e.encodeDouble("v", v); }); }});
    }
    cases.push_back({"float a tenth", [] { return bagWriting([](Encoder& e) { e.encodeFloat("v", 0.1f); }); }});
    return cases;
}

std::vector<Case> textAndDataCases() {
    std::vector<Case> cases;
    // The lengths sit on both sides of the steps in the CBOR length head: 23 and 24, 255 and 256,
    // 65535 and 65536.
    for (std::size_t length : {0, 1, 23, 24, 255, 256, 65535, 65536}) {
        cases.push_back({"text of " + std::to_string(length),
                         [length] { return bagWriting([length](Encoder& e) { e.encodeString("v", repeated(length)); }); }});
        cases.push_back({"data of " + std::to_string(length),
                         [length] { return bagWriting([length](Encoder& e) { e.encodeData("v", Bytes(length, 0xA5)); }); }});
    }
    cases.push_back({"texts beyond ASCII", [] {
                         return bagWriting([](Encoder& e) {
                             e.encodeString("accented", "sp\xC3\xA4t \xE2\x80\xA6 \xF0\x9F\x98\x80");
                             e.encodeString("not UTF-8", "\xFF\xFE\x80");
                             // The explicit length keeps the NUL and the b; built from the bare
                             // literal, the string would end after a.
                             e.encodeString("with NUL", std::string("a\0b", 3));
                         });
                     }});
    return cases;
}

std::vector<Case> keyOrderCases() {
    return {
        {"keys sorted bytewise", [] {
             return bagWriting([](Encoder& e) {
                 // The keys arrive out of order and have to leave sorted by unsigned byte value:
                 // the empty key, $keys, B, Z, a, ab, a with 0x7F, b, and last the one starting
                 // with 0xC3. Compared as signed chars, that last one would move ahead of $keys.
                 for (const char* key : {"\xC3\xA9", "b", "B", "a", "", "ab", "a\x7F", "$keys", "Z"}) e.encodeString(key, key);
             });
         }},
        {"a key written twice keeps the last", [] {
             return bagWriting([](Encoder& e) {
                 e.encodeString("k", "first");
                 e.encodeInt64("other", 1);
                 e.encodeInt64("k", 2);
             });
         }},
        {"an object without keys", [] { return bagWriting([](Encoder&) {}); }},
        {"many keys", [] {
             return bagWriting([](Encoder& e) {
                 // 7 and 30 share no factor, so i * 7 % 30 hits each of 0 to 29 once: key0, key7,
                 // key14, key21, key28, key5 and so on. That gives 30 distinct keys out of order,
                 // more than the 23 a one-byte map head can count.
                 for (int i = 0; i < 30; ++i) e.encodeInt64("key" + std::to_string(i * 7 % 30), i);
             });
         }},
    };
}

std::vector<Case> containerCases() {
    return {
        {"arrays of each length width", [] {
             return bagWriting([](Encoder& e) {
                 for (std::size_t n : {0, 23, 24, 256}) {
                     ItemArray array;
                     // The cast comes before the subtraction because i is unsigned: 0 - 12 would
                     // wrap to a huge number. Values start at -12, so the longer arrays mix both
                     // signs.
                     for (std::size_t i = 0; i < n; ++i) array.emplace_back(static_cast<std::int64_t>(i) - 12);
                     e.encodeItem("array" + std::to_string(n), array);
                 }
             });
         }},
        {"nested arrays and dictionaries", [] {
             return bagWriting([](Encoder& e) {
                 ItemDictionary inner{{"z", Item(1.5)}, {"\xC3\xA9", Item("accent")}, {"A", Item(ItemArray{})}, {"", Item(Nil{})}};
                 ItemArray mixed{Item(true), Item(Bytes{1, 2}), Item(inner), Item(ItemArray{Item(ItemArray{Item(std::uint64_t{300})})}),
                                 Item(ItemDictionary{})};
                 e.encodeItem("mixed", mixed);
                 e.encodeItem("dict", ItemDictionary{{"list", Item(mixed)}, {"n", Item(std::int64_t{-1})}});
                 ItemDictionary wide;
                 // 25 members are too many for a one-byte map head, and bytewise order puts k10
                 // before k2, unlike the order of insertion.
                 for (int i = 0; i < 25; ++i) wide["k" + std::to_string(i)] = Item(static_cast<std::int64_t>(i));
                 e.encodeItem("wide", wide);
             });
         }},
        {"json values", [] {
             return bagWriting([](Encoder& e) {
                 e.encodeJSON("object", nlohmann::ordered_json::parse(
                                            R"({"z":1,"a":[null,false,true,-5,300,1.5,0.1,"t"],"m":{"y":{},"b":[]},"é":18446744073709551615})"));
                 e.encodeJSON("scalar", nlohmann::ordered_json(-70000));
                 e.encodeJSON("text", nlohmann::ordered_json("text"));
                 e.encodeJSON("null", nlohmann::ordered_json());
                 // Built by hand, since JSON text has no spelling for NaN or infinity.
                 nlohmann::ordered_json odd = nlohmann::ordered_json::object();
                 odd["nan"] = std::numeric_limits<double>::quiet_NaN();
                 odd["inf"] = -std::numeric_limits<double>::infinity();
                 odd["unsigned"] = std::uint64_t{24};
                 odd["max"] = static_cast<double>(std::numeric_limits<float>::max()) * 2;
                 e.encodeJSON("odd", odd);
                 e.encodeItem("as item", Item(nlohmann::ordered_json::array({1, "b"})));
             });
         }},
    };
}

std::vector<Case> objectCases() {
    std::vector<Case> cases;
    cases.push_back({"nil root", [] { return CodablePtr(); }});
    cases.push_back({"a leaf shared twice", [] {
                         auto leaf = std::make_shared<Leaf>("shared");
                         auto pair = std::make_shared<Pair>();
                         pair->first = leaf;
                         pair->second = leaf;
                         return CodablePtr(pair);
                     }});
    cases.push_back({"a chain of pairs, each object stored before what it holds", [] {
                         std::shared_ptr<Pair> head;
                         for (int i = 0; i < 40; ++i) {
                             auto pair = std::make_shared<Pair>();
                             pair->first = std::make_shared<Leaf>("leaf " + std::to_string(i));
                             // second is the leaf of the pair made just before, which next also
                             // leads to, so leaves 0 to 38 are referenced twice and leaf 39 once.
                             // The first pair made has neither a second nor a next.
                             pair->second = head ? CodablePtr(head->first) : CodablePtr();
                             pair->next = head;
                             head = pair;
                         }
                         return CodablePtr(head);
                     }});
    cases.push_back({"references beyond one byte", [] {
                         return bagWriting([](Encoder& e) {
                             ItemArray leaves;
                             // The bag is object 0 and is stored before what it holds, so the
                             // leaves follow from 1 and leaves[260] is object 261. The repeated
                             // entry at the end is then a reference to an index above 255, which
                             // takes two bytes.
                             for (int i = 0; i < 300; ++i) leaves.emplace_back(CodablePtr(std::make_shared<Leaf>(std::to_string(i))));
                             const Item again = leaves[260];
                             leaves.push_back(again);
                             e.encodeItem("leaves", leaves);
                         });
                     }});
    cases.push_back({"objects inside dictionaries and arrays", [] {
                         auto leaf = std::make_shared<Leaf>("in a dict");
                         return bagWriting([leaf](Encoder& e) {
                             e.encodeItem("dict", ItemDictionary{{"leaf", Item(CodablePtr(leaf))}, {"none", Item(Nil{})}});
                             e.encodeObject("null object", nullptr);
                             e.encodeItem("again", ItemArray{Item(CodablePtr(leaf))});
                         });
                     }});
    cases.push_back({"conditional references", [] {
                         auto root = std::make_shared<BackLinked>();
                         root->name = "root";
                         std::vector<std::shared_ptr<BackLinked>> children;
                         for (int i = 0; i < 3; ++i) {
                             auto child = std::make_shared<BackLinked>();
                             child->name = "child " + std::to_string(i);
                             child->parent = root;
                             children.push_back(child);
                             root->children.push_back(child);
                         }
                         children[0]->sideLink = children[2];                    // stored later
                         children[2]->sideLink = children[0];                    // stored earlier
                         // Without this owner the leaf would be freed at once and the weak link
                         // would lock to null, which is a different case from a live object that
                         // is stored nowhere.
                         children[1]->owned = std::make_shared<Leaf>("loose");
                         children[1]->sideLink = children[1]->owned;             // stored nowhere: nil
                         root->sideLink = root;                                  // itself
                         return CodablePtr(root);
                     }});
    cases.push_back({"a conditional reference rewritten", [] {
                         auto kept = std::make_shared<Leaf>("kept");
                         return bagWriting([kept](Encoder& e) {
                             // kept is stored by the last line of this function, so at the
                             // conditional writes it has no place in the archive yet, and without
                             // that line they would have no stored object to refer to. The writes
                             // cover a link replaced by a value, a value replaced by a link, and
                             // one link replaced by another.
                             e.encodeConditionalObject("cond then value", kept);
                             e.encodeInt64("cond then value", 7);
                             e.encodeString("value then cond", "x");
                             e.encodeConditionalObject("value then cond", kept);
                             e.encodeConditionalObject("cond twice", std::make_shared<Leaf>("dropped"));
                             e.encodeConditionalObject("cond twice", kept);
                             e.encodeConditionalObject("cond of null", nullptr);
                             e.encodeObject("stored", kept);
                         });
                     }});
    cases.push_back({"conditional references beyond one byte", [] {
                         auto leaves = std::make_shared<std::vector<CodablePtr>>();
                         for (int i = 0; i < 70000; ++i) leaves->push_back(std::make_shared<Leaf>(""));
                         return bagWriting([leaves](Encoder& e) {
                             // With the bag as object 0, these three refer to 31, 301 and 70000,
                             // whose CBOR numbers take one, two and four bytes after the head.
                             // They are written before "all" stores the leaves, so the width is
                             // not settled at this point.
                             e.encodeConditionalObject("a", leaves->at(30));
                             e.encodeConditionalObject("b", leaves->at(300));
                             e.encodeConditionalObject("c", leaves->at(69999));
                             e.encodeItem("all", ItemArray(leaves->begin(), leaves->end()));
                         });
                     }});
    cases.push_back({"substituted objects", [] {
                         auto pair = std::make_shared<Pair>();
                         pair->first = std::make_shared<Bag>();
                         pair->second = pair->first;
                         pair->next = bagWriting([](Encoder& e) { e.encodeConditionalObject("back", std::make_shared<Bag>()); });
                         return CodablePtr(pair);
                     },
                     [](const CodablePtr& object) -> CodablePtr {
                         if (object->archiveClassName() != "Test.Bag") return object;
                         // Static, so different bags are replaced by the same leaf object and not
                         // by equal copies with identities of their own.
                         static const auto standIn = std::make_shared<Leaf>("stand-in");
                         return standIn;
                     }});
    cases.push_back({"substitution to nothing", [] {
                         auto pair = std::make_shared<Pair>();
                         pair->first = std::make_shared<Bag>();
                         pair->second = std::make_shared<Leaf>("kept");
                         return CodablePtr(pair);
                     },
                     [](const CodablePtr& object) -> CodablePtr { return object->archiveClassName() == "Test.Bag" ? nullptr : object; }});
    return cases;
}

// These are meant to end in an error, so outcome records a domain and code as text instead of
// bytes. A case that began to succeed would therefore differ from the fixture too.
std::vector<Case> failureCases() {
    return {
        {"a cycle", [] {
             auto bag = std::make_shared<Bag>();
             // The bag owns this function, so capturing the bag strongly would make it own itself.
             // lock() still finds it while archive runs, as the caller holds the root.
             bag->write = [weak = std::weak_ptr<Bag>(bag)](Encoder& e) {
                 e.encodeString("a", "a");
                 e.encodeObject("self", weak.lock());
             };
             return CodablePtr(bag);
         }},
        {"a cycle through a dictionary", [] {
             auto bag = std::make_shared<Bag>();
             bag->write = [weak = std::weak_ptr<Bag>(bag)](Encoder& e) {
                 // Here the link back sits inside a dictionary value, so the cycle has to be found
                 // on the way through items as well as through encodeObject.
                 e.encodeItem("d", ItemDictionary{{"self", Item(CodablePtr(weak.lock()))}});
             };
             return CodablePtr(bag);
         }},
        {"an encoder that fails", [] {
             auto pair = std::make_shared<Pair>();
             pair->first = std::make_shared<Leaf>("before");
             pair->second = std::make_shared<Failing>();
             return CodablePtr(pair);
         }},
        {"an encoder that reports a failure", [] {
             return bagWriting([](Encoder& e) {
                 e.encodeInt64("a", 1);
                 // The write function returns nothing, so fail is its way to report. The write
                 // after it checks that carrying on does not clear the failure.
                 e.fail(quorin::Error("Test.Reported", 2, "reported"));
                 e.encodeInt64("b", 2);
             });
         }},
        {"JSON holding bytes", [] {
             return bagWriting([](Encoder& e) {
                 e.encodeJSON("j", nlohmann::ordered_json::array({1, nlohmann::ordered_json::binary({1, 2})}));
             });
         }},
    };
}

std::vector<Case> allCases() {
    std::vector<Case> all;
    // The elements of an initializer list are const, so part is a copy, and that copy is what the
    // inner loop moves from.
    for (auto part : {integerCases(), floatCases(), textAndDataCases(), keyOrderCases(), containerCases(), objectCases(), failureCases()}) {
        for (auto& c : part) all.push_back(std::move(c));
    }
    return all;
}

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// FNV-1a: large archives are recorded by length and digest, to keep the fixture small.
std::string digest(const Bytes& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Unsigned arithmetic wraps modulo 2^64, as FNV-1a needs. The byte is mixed in before the
    // multiplication; the other order would be a different hash and no longer match the recorded
    // digests.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
    std::ostringstream out;
    out << "length " << bytes.size() << " fnv1a " << std::hex << hash;
    return out.str();
}

// The recorded outcome of one archive: its bytes in hex (or digest), or "error <domain> <code>".
std::string outcome(const Case& c) {
    EncodeOptions options;
    if (c.substitute) options.substitute = c.substitute;
    // The root is a temporary that lives until this statement ends, which keeps weak links to it
    // valid while it is encoded.
    auto bytes = archive(c.root(), options);
    if (!bytes.ok()) return "error " + bytes.error().domain() + " " + std::to_string(bytes.error().code());
    // An archive of exactly 1024 bytes is still written out, as 2048 digits; from 1025 bytes on it
    // becomes a digest.
    return bytes->size() > 1024 ? digest(*bytes) : hex(*bytes);
}

std::map<std::string, std::string> readFixture() {
    std::map<std::string, std::string> recorded;
    std::ifstream in(kFixturePath);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first tab and skips lines without one. A file that cannot be opened gives
        // an empty map, which the size check of the first test refuses.
        const auto tab = line.find('\t');
        if (tab != std::string::npos) recorded[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return recorded;
}

}  // namespace

TEST(ArchiveWriterBytesTests, EveryArchiveKeepsItsRecordedBytes) {
    const auto cases = allCases();
    // With the variable set, the fixture is rewritten from the current writer and then read back,
    // so such a run compares the writer with itself. The stream is closed at the end of this
    // block, which flushes it before readFixture opens the file.
    if (std::getenv("QUORIN_WRITE_GOLDEN")) {
        std::ofstream out(kFixturePath);
        for (const auto& c : cases) out << c.name << '\t' << outcome(c) << '\n';
    }
    const auto recorded = readFixture();
    // Equal sizes, together with finding each case below, mean the fixture holds these cases and
    // no others. A repeated name would shrink the map and fail here.
    ASSERT_EQ(recorded.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = recorded.find(c.name);
        ASSERT_NE(found, recorded.end());
        const std::string actual = outcome(c);
        // The whole hex of a large archive would drown the report; its length and first difference tell.
        if (actual != found->second) {
            // This form of mismatch stops at the end of the shorter string, so if one is a prefix
            // of the other, the position equals the shorter length.
            const auto mismatch = std::mismatch(actual.begin(), actual.end(), found->second.begin(), found->second.end());
            ADD_FAILURE() << "differs at hex digit " << (mismatch.first - actual.begin()) << " of " << actual.size() << " (recorded "
                          << found->second.size() << "): " << actual.substr(0, 200);
        }
    }
}

// The writer keeps its tables for the next archive: one written inside another's encoder, or right
// after a failed one, must not see anything left over.
TEST(ArchiveWriterBytesTests, ArchivesWrittenInsideAnEncoderKeepTheirBytes) {
    const auto recorded = readFixture();
    for (const auto& c : allCases()) {
        SCOPED_TRACE(c.name);
        std::string inner;
        auto outer = archive(bagWriting([&](Encoder& e) {
            e.encodeInt64("before", 1);
            // Runs a complete archive after the outer one has written "before" and ahead of its
            // "inner", so the two overlap in the writer. The failing cases go through here too and
            // must leave the outer archive as it was.
            inner = outcome(c);
            e.encodeString("inner", inner);
        }));
        ASSERT_TRUE(outer.ok());
        EXPECT_TRUE(inner == recorded.at(c.name)) << inner.substr(0, 200);
        // Writes the same two keys with the inner text computed beforehand. Equal bytes show that
        // the nested archive left nothing in the outer one.
        auto alone = archive(bagWriting([&](Encoder& e) {
            e.encodeInt64("before", 1);
            e.encodeString("inner", inner);
        }));
        ASSERT_TRUE(alone.ok());
        EXPECT_TRUE(*outer == *alone);
    }
}

TEST(ArchiveWriterBytesTests, EveryArchiveIsCanonicalCbor) {
    for (const auto& c : allCases()) {
        SCOPED_TRACE(c.name);
        EncodeOptions options;
        if (c.substitute) options.substitute = c.substitute;
        auto bytes = archive(c.root(), options);
        if (!bytes.ok()) continue;  // the failures' outcomes are checked against the fixture
        // Parsing into nlohmann::json drops the original number widths and sorts the members, and
        // to_cbor then makes its own choice again, so an unsorted key or a longer head than needed
        // would not come back equal.
        EXPECT_EQ(nlohmann::json::to_cbor(nlohmann::json::from_cbor(*bytes)), *bytes);
    }
}

namespace {

// Random values of every kind, biased towards the edges of each CBOR width.
class RandomValues {
public:
    explicit RandomValues(std::uint64_t seed) : random_(seed) {}

    // A third of the keys have two characters, mostly from a to e, so the same key can come up
    // twice in one object.
    std::string key() { return text(below(3) == 0 ? 2 : 6); }

    // Either sign, without overflow: ~v is -1-v.
    std::int64_t signedEdgeNumber() {
        const auto value = static_cast<std::int64_t>(edgeNumber());
        return below(2) ? ~value : value;
    }

    Item item(int depth) {
        // At depth 0 the draw is 0 to 7, which leaves out arrays and dictionaries, so the
        // recursion ends. Above that, 8 makes an array and 9 or 10 a dictionary.
        switch (below(depth > 0 ? 11 : 8)) {
            case 0: return Item(Nil{});
            case 1: return Item(below(2) == 1);
            case 2: return Item(signedEdgeNumber());
            case 3: return Item(edgeNumber());
            case 4: return Item(number());
            case 5: return Item(text(length()));
            case 6: return Item(Bytes(length(), static_cast<std::uint8_t>(below(256))));
            case 7: return Item(json(2));
            case 8: {
                ItemArray array;
                // The remainder turns 255 and 256 into 15 and 16 and keeps 23 and 24, so nested
                // arrays stay small and still cross the first length step.
                for (std::size_t n = length() % 30; n > 0; --n) array.push_back(item(depth - 1));
                return Item(std::move(array));
            }
            default: {
                ItemDictionary dictionary;
                for (std::size_t n = below(6); n > 0; --n) dictionary[key()] = item(depth - 1);
                return Item(std::move(dictionary));
            }
        }
    }

private:
    std::uint64_t below(std::uint64_t n) { return random_() % n; }

    // A value at, just below or just above a width boundary, or anything.
    std::uint64_t edgeNumber() {
        static const std::uint64_t edges[] = {0, 23, 24, 255, 256, 65535, 65536, 4294967295ULL, 4294967296ULL, 1ULL << 63};
        if (below(4) == 0) return random_() >> below(64);
        const std::uint64_t edge = edges[below(std::size(edges))];
        // The result is edge - 1, edge or edge + 1. For edge 0 the lowest of these wraps to the
        // largest uint64, which is a limit as well.
        return edge + below(3) - 1;
    }

    double number() {
        switch (below(4)) {
            // random_() >> 11 leaves 53 bits, which a double holds exactly; the cast to float and
            // back then rounds it to a value a float can hold.
            case 0: return static_cast<double>(static_cast<float>(std::ldexp(static_cast<double>(random_() >> 11), -static_cast<int>(below(80)))));
            case 1: return std::bit_cast<double>(random_());  // NaNs, infinities and subnormals included
            // Half the time the factor adds one part in 1e9, far less than a float step: the
            // result rounds to the float limit when cast, yet lies beyond it and is not equal to
            // it.
            case 2: return static_cast<double>(std::numeric_limits<float>::max()) * (below(2) ? 1 : -1) * (1 + static_cast<double>(below(2)) * 1e-9);
            default: return static_cast<double>(static_cast<std::int64_t>(random_() >> 40)) / 8;
        }
    }

    std::size_t length() {
        static const std::size_t lengths[] = {0, 1, 23, 24, 255, 256};
        return below(2) ? below(8) : lengths[below(std::size(lengths))];
    }

    std::string text(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(below(4) ? 'a' + below(5) : below(256));
        return out;
    }

    nlohmann::ordered_json json(int depth) {
        // At depth 0 the draw stops at text, so the nesting ends. No case makes a binary value,
        // which the writer would refuse as not JSON.
        switch (below(depth > 0 ? 7 : 5)) {
            case 0: return nullptr;
            case 1: return signedEdgeNumber();
            case 2: return edgeNumber();
            case 3: return number();
            case 4: return text(below(5));
            case 5: {
                auto array = nlohmann::ordered_json::array();
                for (std::size_t n = below(4); n > 0; --n) array.push_back(json(depth - 1));
                return array;
            }
            default: {
                auto object = nlohmann::ordered_json::object();
                for (std::size_t n = below(5); n > 0; --n) object[key()] = json(depth - 1);
                return object;
            }
        }
    }

    std::mt19937_64 random_;
};

// The earlier writer's wire value of an item without objects, as a JSON tree.
nlohmann::json earlierWireValue(const Item& item) {
    // Builds the expected tree from the item alone, without the writer under test. Booleans,
    // numbers and text take the last branch and convert as they are; dictionaries and JSON are
    // wrapped in a $dict or $json member, which tells them apart.
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Nil>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return nlohmann::json::binary(v);
            } else if constexpr (std::is_same_v<T, CodablePtr>) {
                ADD_FAILURE() << "random values hold no objects";
                return nullptr;
            } else if constexpr (std::is_same_v<T, ItemArray>) {
                nlohmann::json array = nlohmann::json::array();
                for (const auto& element : v) array.push_back(earlierWireValue(element));
                return array;
            } else if constexpr (std::is_same_v<T, ItemDictionary>) {
                nlohmann::json members = nlohmann::json::object();
                for (const auto& [key, element] : v) members[key] = earlierWireValue(element);
                return nlohmann::json{{"$dict", std::move(members)}};
            } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
                // Going through CBOR turns the ordered value into a plain json, whose objects sort
                // their members by name.
                return nlohmann::json{{"$json", nlohmann::json::from_cbor(nlohmann::ordered_json::to_cbor(v))}};
            } else {
                return v;
            }
        },
        item.value);
}

}  // namespace

TEST(ArchiveWriterBytesTests, RandomObjectsMatchTheEarlierJsonTreeConversion) {
    // One generator serves all rounds, so a round's values depend on the rounds before it, and a
    // failing round is reproduced by running from the start.
    RandomValues random(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::pair<std::string, Item>> writes;
        for (int n = round % 12; n > 0; --n) writes.emplace_back(random.key(), random.item(3));
        nlohmann::json keys = nlohmann::json::object();
        // Assigning by key keeps the last value of a repeated key, the rule the writer has to
        // follow.
        for (const auto& [key, item] : writes) keys[key] = earlierWireValue(item);
        // The items hold no objects, so the bag is the sole entry and the top reference is 0.
        // nlohmann::json sorts its members, so the order written here does not matter. The extra
        // braces around the object make $objects an array.
        const nlohmann::json expected = {{"$archiver", "QuorinKeyedArchive"},
                                         {"$version", 1},
                                         {"$top", {{"$ref", 0}}},
                                         {"$objects", {{{"$class", "Test.Bag"}, {"$keys", keys}}}}};

        auto bytes = archive(bagWriting([&writes](Encoder& e) {
            for (const auto& [key, item] : writes) e.encodeItem(key, item);
        }));
        ASSERT_TRUE(bytes.ok()) << quorin::describe(bytes.error());
        ASSERT_EQ(*bytes, nlohmann::json::to_cbor(expected));
    }
}
