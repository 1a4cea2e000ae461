#pragma once
// An undirected graph of hashable vertices with copy-on-write storage.
//
// Every vertex has a record listing the edges recorded at it; every edge added through the graph is
// in `edges` and in the records of both its endpoints. `removeVertex` drops the vertex and its
// record only: the edges that touched it stay in `edges` and in their other endpoint's record, but
// they connect nothing any more, so `extractAllConnectedSubGraphs` separates the parts that the
// removed vertex joined.
//
// Cost: adding or removing a vertex or an edge is amortised O(1); copying a graph is O(1) until one
// of the copies changes, which then copies the three collections once. Extracting the components
// is O(V + E).

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

// An edge joins two vertices; it equals the edge that joins them in the other orientation and
// hashes alike.
template <typename E>
concept GraphEdge = requires(const E& edge, const typename E::Vertex& vertex) {
    typename E::Vertex;
    { edge.leftVertex } -> std::convertible_to<typename E::Vertex>;
    { edge.rightVertex } -> std::convertible_to<typename E::Vertex>;
    { std::hash<E>{}(edge) } -> std::convertible_to<std::size_t>;
    { edge == edge } -> std::convertible_to<bool>;
};

// The vertex at the other end of `edge`; asking with a vertex that is not an endpoint stops the
// program.
template <GraphEdge E>
const typename E::Vertex& otherVertex(const E& edge, const typename E::Vertex& vertex) {
    if (edge.leftVertex == vertex) return edge.rightVertex;
    if (edge.rightVertex == vertex) return edge.leftVertex;
    assertUnreachable();
}

// An edge with the distance its rule measured; the distance takes no part in equality or hashing.
template <typename DistanceType, typename VertexType>
struct BasicGraphEdge {
    using Vertex = VertexType;
    using Distance = DistanceType;

    Vertex leftVertex;
    Vertex rightVertex;
    Distance distance{};

    friend bool operator==(const BasicGraphEdge& a, const BasicGraphEdge& b) {
        return (a.leftVertex == b.leftVertex && a.rightVertex == b.rightVertex) ||
               (a.leftVertex == b.rightVertex && a.rightVertex == b.leftVertex);
    }
};

namespace graphdetail {
// Symmetric in its two arguments, so both orientations of an edge hash alike.
inline std::size_t unorderedPairHash(std::size_t a, std::size_t b) {
    const auto mix = [](std::size_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return x;
    };
    return mix(a) + mix(b);
}
}  // namespace graphdetail

}  // namespace quorin

template <typename D, typename V>
struct std::hash<quorin::BasicGraphEdge<D, V>> {
    std::size_t operator()(const quorin::BasicGraphEdge<D, V>& edge) const {
        const std::hash<V> hasher;
        return quorin::graphdetail::unorderedPairHash(hasher(edge.leftVertex), hasher(edge.rightVertex));
    }
};

namespace quorin {

// The record of one vertex: the edges recorded at it. Records are told apart by their vertex only.
template <GraphEdge E>
struct GraphVertexInfo {
    typename E::Vertex vertex;
    std::unordered_set<E> intendingEdges;
};

template <GraphEdge E>
class Graph {
public:
    using Edge = E;
    using Vertex = typename E::Vertex;
    using VertexInfo = GraphVertexInfo<E>;

    Graph() : storage_(std::make_shared<Storage>()) {}

    template <typename Vertices, typename Edges>
    Graph(const Vertices& vertices, const Edges& edges) : Graph() {
        addVertices(vertices);
        addEdges(edges);
    }

    const std::unordered_set<Vertex>& vertices() const { return storage_->vertices; }
    const std::unordered_set<Edge>& edges() const { return storage_->edges; }

    // Inserts the vertex with a fresh record without edges, replacing any record it had.
    void addVertex(const Vertex& vertex) {
        auto& storage = mutableStorage();
        storage.vertices.insert(vertex);
        storage.vertexInfosByVertex.insert_or_assign(vertex, VertexInfo{vertex, {}});
    }

    template <typename Vertices>
    void addVertices(const Vertices& vertices) {
        for (const auto& vertex : vertices) addVertex(vertex);
    }

    // Both endpoints must be vertices of the graph.
    void addEdge(const Edge& edge) {
        auto& storage = mutableStorage();
        storage.edges.insert(edge);
        storage.recordOf(edge.leftVertex).intendingEdges.insert(edge);
        storage.recordOf(edge.rightVertex).intendingEdges.insert(edge);
    }

    template <typename Edges>
    void addEdges(const Edges& edges) {
        for (const auto& edge : edges) addEdge(edge);
    }

    // Both endpoints must be vertices of the graph.
    void removeEdge(const Edge& edge) {
        auto& storage = mutableStorage();
        storage.edges.erase(edge);
        storage.recordOf(edge.leftVertex).intendingEdges.erase(edge);
        storage.recordOf(edge.rightVertex).intendingEdges.erase(edge);
    }

    // Drops the vertex and its record; its edges stay behind but connect nothing.
    void removeVertex(const Vertex& vertex) {
        auto& storage = mutableStorage();
        storage.vertices.erase(vertex);
        storage.vertexInfosByVertex.erase(vertex);
    }

    // The vertex must be a vertex of the graph.
    const std::unordered_set<Edge>& edges(const Vertex& vertex) const { return storage_->recordOf(vertex).intendingEdges; }

    // The neighbours of the vertex, one per recorded edge.
    std::vector<Vertex> verticesIntendingToVertex(const Vertex& vertex) const {
        std::vector<Vertex> neighbours;
        for (const auto& edge : edges(vertex)) neighbours.push_back(otherVertex(edge, vertex));
        return neighbours;
    }

    // The connected components, each as a graph of its own, in no defined order. A component's
    // edges may still name a vertex that was removed.
    std::vector<Graph> extractAllConnectedSubGraphs() const {
        auto remaining = storage_->vertexInfosByVertex;
        std::vector<Graph> components;
        while (!remaining.empty()) {
            std::vector<VertexInfo> visited;
            std::vector<VertexInfo> frontier;
            const auto visit = [&](const Vertex& vertex) {
                const auto found = remaining.find(vertex);
                if (found == remaining.end()) return;
                visited.push_back(found->second);
                frontier.push_back(std::move(found->second));
                remaining.erase(found);
            };
            visit(remaining.begin()->first);
            while (!frontier.empty()) {
                const auto wave = std::move(frontier);
                frontier.clear();
                for (const auto& record : wave) {
                    for (const auto& edge : record.intendingEdges) {
                        visit(edge.leftVertex);
                        visit(edge.rightVertex);
                    }
                }
            }
            Graph component;
            auto& storage = *component.storage_;
            for (auto& record : visited) {
                storage.vertices.insert(record.vertex);
                storage.edges.insert(record.intendingEdges.begin(), record.intendingEdges.end());
                storage.vertexInfosByVertex.emplace(record.vertex, std::move(record));
            }
            components.push_back(std::move(component));
        }
        return components;
    }

private:
    struct Storage {
        std::unordered_map<Vertex, VertexInfo> vertexInfosByVertex;
        std::unordered_set<Vertex> vertices;
        std::unordered_set<Edge> edges;

        VertexInfo& recordOf(const Vertex& vertex) {
            const auto found = vertexInfosByVertex.find(vertex);
            if (found == vertexInfosByVertex.end()) assertUnreachable();
            return found->second;
        }
        const VertexInfo& recordOf(const Vertex& vertex) const {
            const auto found = vertexInfosByVertex.find(vertex);
            if (found == vertexInfosByVertex.end()) assertUnreachable();
            return found->second;
        }
    };

    Storage& mutableStorage() {
        if (storage_.use_count() > 1) storage_ = std::make_shared<Storage>(*storage_);
        return *storage_;
    }

    std::shared_ptr<Storage> storage_;
};

}  // namespace quorin
