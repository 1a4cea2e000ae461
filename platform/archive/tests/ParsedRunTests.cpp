// A document parsed with the runs of others reads exactly as it reads without them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/archive/CborTree.h"

namespace {

using quorin::archive::Bytes;
using quorin::archive::CborTree;

// The depth limit under which the runs are recorded. A run is expected to be reused only by a
// parse under this same limit, as the rows with 9 and 3 show.
constexpr std::size_t kRunDepth = 8;

// Writes the length into the head byte itself, which CBOR allows only up to 23 bytes. "root" gets
// the head 0x64; the longest text used here, of 12 bytes, gets 0x6C.
Bytes cborText(const std::string& value) {
    Bytes out{static_cast<std::uint8_t>(0x60 + value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Joins parts that are already encoded under one head. A definite head carries the count, again at
// most 23, so four array elements give 0x84. An indefinite one sets the low five bits, giving 0x9F
// for an array, and needs the closing 0xFF.
Bytes runJoined(std::uint8_t head, const std::vector<Bytes>& parts, bool indefinite) {
    Bytes out{indefinite ? static_cast<std::uint8_t>(head | 0x1F) : static_cast<std::uint8_t>(head + parts.size())};
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    if (indefinite) out.push_back(0xFF);
    return out;
}

Bytes cborArray(const std::vector<Bytes>& elements, bool indefinite = false) { return runJoined(0x80, elements, indefinite); }

// Members in the order given: keys may repeat and come unsorted.
Bytes cborMap(const std::vector<std::pair<std::string, Bytes>>& members, bool indefinite = false) {
    // Key and value go into one part because a CBOR map head counts pairs: two members give 0xA2,
    // not 0xA4.
    std::vector<Bytes> parts;
    for (const auto& [key, value] : members) {
        Bytes part = cborText(key);
        part.insert(part.end(), value.begin(), value.end());
        parts.push_back(std::move(part));
    }
    Bytes out = runJoined(0xA0, parts, indefinite);
    if (!indefinite) out[0] = static_cast<std::uint8_t>(0xA0 + members.size());
    return out;
}

// Nests an array in a map in a map, so that inside an object table its innermost array is the
// fifth container down, which fits kRunDepth.
Bytes leafObject(const std::string& name) { return cborMap({{"$class", cborText("Leaf")}, {"$keys", cborMap({{"n", cborText(name)}, {"k", cborArray({Bytes{0x01}, Bytes{0x02}})}})}}); }

// The "$top" member is written after the array, so bytes follow the last element that could be
// mistaken for one more.
Bytes objectTable(const std::vector<Bytes>& objects, bool indefinite = false) {
    return cborMap({{"$objects", cborArray(objects, indefinite)}, {"$top", Bytes{0x00}}});
}

// Everything a reader can see of two trees is the same.
void expectSameRunTrees(const CborTree& a, const CborTree& b, const std::string& what) {
    // The root's end bounds the indexes of the whole tree. It must agree before the loop, which
    // uses each index on both trees.
    ASSERT_EQ(a.at(CborTree::root()).end, b.at(CborTree::root()).end) << what;
    for (CborTree::Index i = 0; i < a.at(CborTree::root()).end; ++i) {
        const auto& x = a.at(i);
        const auto& y = b.at(i);
        // Stops at the first difference in kind, since the branches below choose by the kind of
        // the first tree what to read from both.
        ASSERT_EQ(x.kind, y.kind) << what << " at " << i;
        EXPECT_EQ(x.boolean, y.boolean) << what << " at " << i;
        EXPECT_EQ(x.start, y.start) << what << " at " << i;
        EXPECT_EQ(x.end, y.end) << what << " at " << i;
        EXPECT_EQ(x.size, y.size) << what << " at " << i;
        if (x.kind == CborTree::Kind::map) {
            const auto xs = a.entries(i);
            const auto ys = b.entries(i);
            ASSERT_EQ(xs.size(), ys.size()) << what << " at " << i;
            // Pairs the entries by position, so the two trees must also agree on the order of
            // entries, repeated keys included.
            for (std::size_t e = 0; e < xs.size(); ++e) {
                EXPECT_EQ(xs[e].key, ys[e].key) << what << " at " << i;
                EXPECT_EQ(xs[e].value, ys[e].value) << what << " at " << i;
            }
        } else if (x.kind == CborTree::Kind::text) {
            EXPECT_EQ(a.text(i), b.text(i)) << what << " at " << i;
        } else {
            EXPECT_EQ(x.number, y.number) << what << " at " << i;
        }
    }
}

}  // namespace

TEST(ParsedRunTests, ADocumentParsedWithRunsReadsAsWithout) {
    const Bytes recorded = objectTable({leafObject("root"), leafObject("s1"), leafObject("s2"), leafObject("tail")});
    // Drops the 6 bytes of "$top" with its value and the last 14 of the 32 bytes of the "tail"
    // object. The cut thus falls inside element 3, the last of the run in the row that uses it.
    const Bytes cut(recorded.begin(), recorded.end() - 20);
    // Element 1 has "$keys" before "$class" and holds the key "b" twice, so a reused run must give
    // the same entries for such a map as a plain parse does.
    const Bytes unsortedRun = objectTable({leafObject("root"), cborMap({{"$keys", cborMap({{"b", Bytes{0x02}}, {"a", Bytes{0x01}}, {"b", Bytes{0x03}}})}, {"$class", cborText("Leaf")}}),
                                        leafObject("s2")});
    // The run's last element reads as the key after the array in a document with one element less.
    const Bytes endingInAKey = objectTable({leafObject("root"), leafObject("s1"), cborText("$top")});
    // After "s1" its bytes go on with the text "$top", just as in endingInAKey, where that text is
    // element 2. The recorded run matches byte for byte, yet this array has only two elements, so
    // the run must not be used.
    const Bytes oneElementShort = objectTable({leafObject("root"), leafObject("s1")});

    struct Case {
        const char* what;
        const Bytes* recordedFrom;
        // First and last are element indexes and both belong to the run: 1 and 2 cover two
        // elements, 0 and 3 the whole table of four.
        std::size_t first;
        std::size_t last;
        Bytes parsed;
        std::size_t parsedUnder;
        std::size_t expectedRuns;
    };
    // A run is tied to its key in the top map, its element index and the depth limit, but not to a
    // byte offset. With "rootrootroot" in front it starts 8 bytes later and is still reused, while
    // the same bytes one element later are not.
    const Case cases[] = {
        {"the same document", &recorded, 1, 2, recorded, kRunDepth, 1},
        {"a longer element before the run", &recorded, 1, 2, objectTable({leafObject("rootrootroot"), leafObject("s1"), leafObject("s2"), leafObject("tail")}), kRunDepth, 1},
        {"every element", &recorded, 0, 3, recorded, kRunDepth, 1},
        {"an array of indefinite length", &recorded, 1, 2, objectTable({leafObject("root"), leafObject("s1"), leafObject("s2"), leafObject("tail")}, true), kRunDepth, 1},
        {"maps unsorted with a repeated key", &unsortedRun, 1, 2, unsortedRun, kRunDepth, 1},
        {"one byte of the run differs", &recorded, 1, 2, objectTable({leafObject("root"), leafObject("s1"), leafObject("s3"), leafObject("tail")}), kRunDepth, 0},
        {"the run's bytes one element later", &recorded, 1, 2, objectTable({leafObject("root"), leafObject("root"), leafObject("s1"), leafObject("s2")}), kRunDepth, 0},
        {"the run's bytes past the end of a definite array", &endingInAKey, 1, 2, oneElementShort, kRunDepth, 0},
        {"under another key of the top map", &recorded, 1, 2, cborMap({{"$others", cborArray({leafObject("root"), leafObject("s1"), leafObject("s2")})}}), kRunDepth, 0},
        {"under the same key one map deeper", &recorded, 1, 2, cborMap({{"x", cborMap({{"$objects", cborArray({leafObject("root"), leafObject("s1"), leafObject("s2")})}})}}), kRunDepth, 0},
        {"under another depth limit", &recorded, 1, 2, recorded, kRunDepth + 1, 0},
        {"under a depth limit too small for the run's objects", &recorded, 1, 2, recorded, 3, 0},
        {"cut off inside the run", &recorded, 1, 3, cut, kRunDepth, 0},
    };
    for (const auto& c : cases) {
        const auto source = CborTree::parse(*c.recordedFrom, kRunDepth);
        ASSERT_TRUE(source.ok()) << c.what;
        // The run is taken from the recorded document, which in most rows differs from the bytes
        // parsed below.
        auto run = source->runOf("$objects", c.first, c.last);
        ASSERT_TRUE(run) << c.what;
        std::vector<CborTree::ParsedRun> runs;
        runs.push_back(std::move(*run));

        const auto plain = CborTree::parse(c.parsed, c.parsedUnder);
        const auto withRuns = CborTree::parse(c.parsed, c.parsedUnder, runs);
        // Runs must not turn a refusal into a success or the reverse. Where both parses refuse,
        // only the codes are compared, as there are no trees.
        ASSERT_EQ(plain.ok(), withRuns.ok()) << c.what;
        if (!plain.ok()) {
            EXPECT_EQ(plain.error().code(), withRuns.error().code()) << c.what;
            continue;
        }
        // Without this count a parser that ignored the runs would pass, since its trees would be
        // equal as well. It also shows that no run was used where it does not fit.
        EXPECT_EQ(withRuns->runsReused(), c.expectedRuns) << c.what;
        expectSameRunTrees(*plain, *withRuns, c.what);
    }
}

TEST(ParsedRunTests, OnlyWholeElementsReadFromTheInputMakeARun) {
    // The text "ab" in two chunks: 0x7F opens a text of indefinite length, each 0x61 heads one
    // byte and 0xFF ends it. Its characters do not lie side by side in the input.
    const Bytes chunkedText{0x7F, 0x61, 'a', 0x61, 'b', 0xFF};
    const Bytes withChunks = objectTable({leafObject("root"), cborMap({{"$class", chunkedText}, {"$keys", cborMap({})}})});
    const Bytes plain = objectTable({leafObject("root"), leafObject("s1")});
    struct Case {
        const char* what;
        const Bytes* bytes;
        std::string key;
        std::size_t first;
        std::size_t last;
        bool made;
    };
    // Only a run that contains the chunked text is refused; element 0 of the same document still
    // makes one. With two elements the last valid index is 1, so 1 to 2 is out of range. The value
    // under "$top" is a number and has no elements.
    const Case cases[] = {
        {"a text sent in chunks", &withChunks, "$objects", 1, 1, false},
        {"the elements before it", &withChunks, "$objects", 0, 0, true},
        {"past the last element", &plain, "$objects", 1, 2, false},
        {"last before first", &plain, "$objects", 1, 0, false},
        {"no array under the key", &plain, "$top", 0, 0, false},
        {"no such key", &plain, "$none", 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto tree = CborTree::parse(*c.bytes, kRunDepth);
        ASSERT_TRUE(tree.ok()) << c.what;
        // Asks only whether a run was made; what a run does in a later parse is the matter of the
        // test above.
        EXPECT_EQ(tree->runOf(c.key, c.first, c.last).has_value(), c.made) << c.what;
    }
}
