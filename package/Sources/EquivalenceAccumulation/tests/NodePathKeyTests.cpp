/*
 * Checks that a map key made from a node's location stands for the path and not for the location
 * object. Locations of one path are built by separate routes, keys are made from them, and
 * equality, hash and text are compared pair by pair. The same locations then fill a hash map that
 * is searched both with keys' equals and with plain text. Equal keys must hash alike, or the map
 * would hold one path twice.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/NodePathKey.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

using namespace quorin;

namespace {

ScanLocationPtr scanLocationAtRoot() {
    return std::make_shared<const ScanLocation>(FileUrl("/scan", true), archive::Bytes{1}, "/scan");
}

// The location of /scan/<names...>, each level made below the one above as the walk makes them.
NodeLocationPtr walkedLocation(const ScanLocationPtr& scan, const std::vector<std::string>& names) {
    // The walk starts at the scan's root with no names below it; each makeChild call then adds one
    // name to its parent, so the loop must run from the top level down.
    NodeLocationPtr location = std::make_shared<NodeLocation>(scan, NodeLocation::Components{}, NodeLocation::Components{"/", "scan"});
    std::string path = "/scan";
    for (const auto& name : names) {
        path += "/" + name;
        location = NodeLocation::makeChild(location, name, FileUrl(path));
    }
    return location;
}

using Index = std::unordered_map<NodePathKey, int, NodePathKeyHash, NodePathKeyEqual>;

}  // namespace

TEST(NodePathKeyTests, KeysOfOnePathAreOneEntryWhateverLocationObjectHoldsThem) {
    const auto scan = scanLocationAtRoot();
    // Two separate walks of 300 levels share no level below the scan, so their equality has to
    // come from the names.
    const auto deep = walkedLocation(scan, std::vector<std::string>(300, "d"));
    const auto deepAgain = walkedLocation(scan, std::vector<std::string>(300, "d"));
    // This location is made in one step and with an empty last argument, where the walked ones
    // start from {"/", "scan"}; the key must come out the same regardless.
    const auto made = std::make_shared<NodeLocation>(scan, NodeLocation::Components{"a", "b"}, NodeLocation::Components{});
    const auto walked = walkedLocation(scan, {"a", "b"});
    const auto other = walkedLocation(scan, {"a", "c"});
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so these names must be compared as raw
    // bytes, without decoding.
    const auto notUtf8 = walkedLocation(scan, {"caf\xE9", "\xFF\xFE.dat"});
    const auto notUtf8Made =
        std::make_shared<NodeLocation>(scan, NodeLocation::Components{"caf\xE9", "\xFF\xFE.dat"}, NodeLocation::Components{});
    ASSERT_TRUE(deep && deepAgain && walked && other && notUtf8);

    struct Case {
        const char* what;
        NodeLocationPtr a;
        NodeLocationPtr b;
        bool equal;
    };
    const Case cases[] = {
        {"the same location", deep, deep, true},
        {"two walks to one path", deep, deepAgain, true},
        {"made from components and walked", made, walked, true},
        {"different last names", walked, other, false},
        {"different depths", walked, walkedLocation(scan, {"a"}), false},
        {"a name that extends the other", walked, walkedLocation(scan, {"a", "bc"}), false},
        {"one name against two that spell it", walkedLocation(scan, {"ab"}), walked, false},
        {"names that are not UTF-8, walked and made", notUtf8, notUtf8Made, true},
        {"names that differ in a byte that is not UTF-8", notUtf8, walkedLocation(scan, {"caf\xE8", "\xFF\xFE.dat"}), false},
    };
    for (const auto& c : cases) {
        const NodePathKey a(*c.a);
        const NodePathKey b(*c.b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        // Hashes are compared only for equal pairs, since different paths may share a hash without
        // breaking the map.
        if (c.equal) { EXPECT_EQ(a.hash(), b.hash()) << c.what; }
        EXPECT_EQ(a.path(), c.a->path()) << c.what;
        // A key made later from the location and its hash taken before stands for the same path.
        const NodePathKey later(*c.b, c.b->pathHash());
        EXPECT_EQ(later == a, c.equal) << c.what;
        EXPECT_EQ(later.hash(), b.hash()) << c.what;
    }

    // A path's text finds the key of its location, and the key it was stored under is replaced.
    Index index;
    index.emplace(NodePathKey(*deep), 1);
    index.emplace(NodePathKey(*walked), 2);
    index.emplace(NodePathKey(*notUtf8), 5);
    // emplace leaves an existing entry as it is: second is false, the size stays 3, and the
    // lookups below still find the first values, 1 and 2.
    EXPECT_FALSE(index.emplace(NodePathKey(*deepAgain), 3).second);
    EXPECT_FALSE(index.emplace(NodePathKey(*made), 4).second);
    EXPECT_EQ(index.size(), 3u);
    // Finding an entry by text works only if the text hashes to the same value as the key made
    // from the location.
    const auto found = index.find(deepAgain->path());
    ASSERT_NE(found, index.end());
    EXPECT_EQ(found->second, 1);
    ASSERT_NE(index.find(std::string("/scan/a/b")), index.end());
    EXPECT_EQ(index.find(std::string("/scan/a/b"))->second, 2);
    EXPECT_EQ(index.find(std::string("/scan/a/c")), index.end());
    // The match is on the exact text: a trailing slash, a parent folder or a longer last name
    // finds nothing.
    EXPECT_EQ(index.find(std::string("/scan/a/b/")), index.end());
    EXPECT_EQ(index.find(std::string("/scan/a")), index.end());
    EXPECT_EQ(index.find(std::string_view("/scan/a/bc")), index.end());
    const auto foundByBytes = index.find(std::string_view("/scan/caf\xE9/\xFF\xFE.dat"));
    ASSERT_NE(foundByBytes, index.end());
    EXPECT_EQ(foundByBytes->second, 5);
}
