/*
 * Checks the undirected graph that splits linked items into connected components. Small graphs
 * with string vertices and integer edge weights are built, changed and then broken into
 * components, which are compared as sets of names. The graph keeps an edge set and also a record
 * of edges per vertex, and several tests fix what happens when the two no longer agree.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/Graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quorin {
namespace {

using Edge = BasicGraphEdge<int, std::string>;
using TestGraph = Graph<Edge>;

// Sets are used on both levels because neither the order of components nor that of the vertices
// inside them is part of what is tested.
std::set<std::set<std::string>> componentVertexSets(const TestGraph& graph) {
    std::set<std::set<std::string>> result;
    for (const auto& component : graph.extractAllConnectedSubGraphs()) {
        result.emplace(component.vertices().begin(), component.vertices().end());
    }
    return result;
}

TEST(GraphTests, edgesJoiningTheSameVerticesAreEqualInEitherOrientationAndHashAlike) {
    const Edge ab{"a", "b", 1};
    // Both orientation and weight differ from the first edge, yet the two must be equal. Equal
    // edges must also hash alike, or the unordered set below could keep both.
    const Edge ba{"b", "a", 7};
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(std::hash<Edge>{}(ab), std::hash<Edge>{}(ba));
    EXPECT_NE(ab, (Edge{"a", "c", 1}));
    const std::unordered_set<Edge> edges{ab, ba};
    EXPECT_EQ(edges.size(), 1U);
    EXPECT_EQ(otherVertex(ab, std::string("a")), "b");
    EXPECT_EQ(otherVertex(ab, std::string("b")), "a");
}

TEST(GraphTests, aChainIsOneComponentAndSeparateVerticesAreTheirOwn) {
    const TestGraph graph(std::vector<std::string>{"a", "b", "c", "d"},
                          std::vector<Edge>{{"a", "b", 1}, {"b", "c", 1}});
    EXPECT_EQ(componentVertexSets(graph), (std::set<std::set<std::string>>{{"a", "b", "c"}, {"d"}}));
    EXPECT_THAT(graph.verticesIntendingToVertex("b"), ::testing::UnorderedElementsAre("a", "c"));
    EXPECT_TRUE(graph.verticesIntendingToVertex("d").empty());
}

TEST(GraphTests, aRemovedBridgeSplitsItsComponentAndItsEdgesStayBehind) {
    TestGraph graph(std::vector<std::string>{"a", "b", "c"}, std::vector<Edge>{{"a", "b", 1}, {"b", "c", 1}});
    graph.removeVertex("b");
    // Removing a vertex drops neither the edges from the edge set nor the records of its
    // neighbours. The walk over components therefore has to ignore edges that lead to a vertex no
    // longer present, or b would join a and c again.
    EXPECT_EQ(graph.edges().size(), 2U);
    EXPECT_EQ(graph.edges("a").size(), 1U);
    EXPECT_EQ(componentVertexSets(graph), (std::set<std::set<std::string>>{{"a"}, {"c"}}));
}

TEST(GraphTests, addingAPresentVertexAgainForgetsItsEdgesButKeepsThemInTheEdgeSet) {
    TestGraph graph(std::vector<std::string>{"a", "b"}, std::vector<Edge>{{"a", "b", 1}});
    graph.addVertex("a");
    EXPECT_TRUE(graph.edges("a").empty());
    EXPECT_EQ(graph.edges().size(), 1U);
    // b still records the edge, so a is still reached from b.
    EXPECT_EQ(componentVertexSets(graph), (std::set<std::set<std::string>>{{"a", "b"}}));
}

TEST(GraphTests, removingAnEdgeDisconnectsAndCopiesDoNotShareChanges) {
    TestGraph graph(std::vector<std::string>{"a", "b"}, std::vector<Edge>{{"a", "b", 1}});
    const TestGraph copy = graph;
    // Given in reverse and with another weight, the edge is still found, because equality looks at
    // the two end vertices only.
    graph.removeEdge({"b", "a", 0});
    EXPECT_TRUE(graph.edges().empty());
    EXPECT_EQ(componentVertexSets(graph), (std::set<std::set<std::string>>{{"a"}, {"b"}}));
    EXPECT_EQ(copy.edges().size(), 1U);
    EXPECT_EQ(componentVertexSets(copy), (std::set<std::set<std::string>>{{"a", "b"}}));
}

TEST(GraphTests, aComponentCarriesItsVerticesRecordsAndEdges) {
    const TestGraph graph(std::vector<std::string>{"a", "b", "c"}, std::vector<Edge>{{"a", "b", 3}});
    const auto components = graph.extractAllConnectedSubGraphs();
    ASSERT_EQ(components.size(), 2U);
    // Components come in no fixed order, so the pair is picked by its size; the other one is the
    // single vertex c.
    const auto& pair = components[0].vertices().size() == 2 ? components[0] : components[1];
    EXPECT_EQ(pair.edges().size(), 1U);
    EXPECT_EQ(pair.edges("a").size(), 1U);
    EXPECT_EQ(pair.edges("b").size(), 1U);
}

}  // namespace
}  // namespace quorin
