// The bytes a parsed document gives back for a run of its values.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/archive/CborTree.h"

namespace {

using quorin::archive::Bytes;
using quorin::archive::CborTree;

constexpr std::size_t kDepth = 16;

struct Form {
    const char* what;
    Bytes raw;
};

// One value in each shape the parser reads, some of them in forms the writer never uses.
std::vector<Form> forms() {
    return {
        {"small integer", {0x05}},
        {"integer in eight bytes", {0x1B, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"negative integer", {0x38, 0x63}},
        {"half float", {0xF9, 0x3C, 0x00}},
        {"double", {0xFB, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}},
        {"true", {0xF5}},
        {"null", {0xF6}},
        {"text", {0x63, 'a', 'b', 'c'}},
        {"empty text", {0x60}},
        {"text in chunks", {0x7F, 0x62, 'a', 'b', 0x61, 'c', 0xFF}},
        {"bytes in chunks", {0x5F, 0x41, 0x01, 0x42, 0x02, 0x03, 0xFF}},
        {"array", {0x82, 0x01, 0x02}},
        {"array of indefinite length", {0x9F, 0x01, 0x81, 0x02, 0xFF}},
        {"map out of order with a repeated key", {0xA3, 0x61, 'b', 0x02, 0x61, 'a', 0x01, 0x61, 'b', 0x03}},
        {"map of indefinite length", {0xBF, 0x61, 'a', 0x82, 0x01, 0x02, 0xFF}},
    };
}

Bytes joined(const std::vector<Form>& values, std::size_t first, std::size_t last) {
    Bytes out;
    for (std::size_t i = first; i <= last; ++i) out.insert(out.end(), values[i].raw.begin(), values[i].raw.end());
    return out;
}

Bytes asBytes(std::span<const std::uint8_t> span) { return Bytes(span.begin(), span.end()); }

// The elements of the array at the root, by their indexes in the tree.
std::vector<CborTree::Index> elements(const CborTree& tree) {
    std::vector<CborTree::Index> found;
    for (CborTree::Index e = tree.firstElement(CborTree::root()); found.size() < tree.at(CborTree::root()).size; e = tree.nextElement(e)) {
        found.push_back(e);
    }
    return found;
}

}  // namespace

// A run of elements gives exactly their bytes in a definite array, which nothing follows; in an
// array of indefinite length the last element also gives the break after it.
TEST(CborTreeTests, ARunOfValuesGivesTheBytesItWasReadFrom) {
    const auto values = forms();
    for (const bool indefinite : {false, true}) {
        Bytes document;
        if (indefinite) {
            document.push_back(0x9F);
        } else {
            document = {0x98, static_cast<std::uint8_t>(values.size())};
        }
        const Bytes content = joined(values, 0, values.size() - 1);
        document.insert(document.end(), content.begin(), content.end());
        if (indefinite) document.push_back(0xFF);

        auto tree = CborTree::parse(document, kDepth);
        ASSERT_TRUE(tree.ok()) << tree.error().description();
        EXPECT_EQ(asBytes(*tree->encodingOf(CborTree::root(), CborTree::root())), document) << "the whole document";
        const auto at = elements(*tree);
        ASSERT_EQ(at.size(), values.size());
        for (std::size_t first = 0; first < values.size(); ++first) {
            for (std::size_t last = first; last < values.size(); ++last) {
                Bytes expected = joined(values, first, last);
                if (indefinite && last + 1 == values.size()) expected.push_back(0xFF);
                const auto encoding = tree->encodingOf(at[first], at[last]);
                ASSERT_TRUE(encoding) << values[first].what << " to " << values[last].what;
                EXPECT_EQ(asBytes(*encoding), expected) << values[first].what << " to " << values[last].what
                                                        << (indefinite ? ", indefinite array" : "");
            }
        }
        EXPECT_FALSE(tree->encodingOf(at[1], at[0])) << "a run that ends before it starts";
    }
}

// In a map, a value is followed by the next key sent, which its bytes run up to.
TEST(CborTreeTests, AMapValuesBytesRunUpToTheNextKey) {
    const auto values = forms();
    Bytes document{0xB8, static_cast<std::uint8_t>(values.size())};
    std::vector<Bytes> keys;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Keys written in order, so that the map keeps its entries as sent.
        keys.push_back({0x62, static_cast<std::uint8_t>('a' + i / 26), static_cast<std::uint8_t>('a' + i % 26)});
        document.insert(document.end(), keys.back().begin(), keys.back().end());
        document.insert(document.end(), values[i].raw.begin(), values[i].raw.end());
    }
    auto tree = CborTree::parse(document, kDepth);
    ASSERT_TRUE(tree.ok()) << tree.error().description();
    const auto entries = tree->entries(CborTree::root());
    ASSERT_EQ(entries.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        Bytes expected = values[i].raw;
        if (i + 1 < values.size()) expected.insert(expected.end(), keys[i + 1].begin(), keys[i + 1].end());
        EXPECT_EQ(asBytes(*tree->encodingOf(entries[i].value, entries[i].value)), expected) << values[i].what;
    }
}
