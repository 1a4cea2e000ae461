#pragma once
// PrefixTree<Key, Value>: a tree keyed by sequences (paths of components), where any node may hold
// a value. A tree or node owns its children; children refer to their parent weakly, so releasing
// the root releases the whole tree and no node keeps its parent alive.
//
// Built completely before it is read and not changed afterwards, a tree may be read from several
// threads; writing is for one thread at a time.
//
// Cost: a lookup or an insertion along a path of n keys is n hash lookups.

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quorin {

template <typename Key, typename Value>
class PrefixTreeNode;

template <typename Key, typename Value>
class PrefixTree : public std::enable_shared_from_this<PrefixTree<Key, Value>> {
public:
    using Node = PrefixTreeNode<Key, Value>;
    using NodePtr = std::shared_ptr<Node>;
    using ChildNodes = std::unordered_map<Key, NodePtr>;

    // An empty tree.
    static std::shared_ptr<PrefixTree> make() { return std::shared_ptr<PrefixTree>(new PrefixTree()); }
    virtual ~PrefixTree() = default;

    const ChildNodes& childNodesByKey() const { return childNodesByKey_; }
    void setChildNodesByKey(ChildNodes children) { childNodesByKey_ = std::move(children); }

    // The child under a key, if any.
    NodePtr nodeForKey(const Key& key) const {
        auto found = childNodesByKey_.find(key);
        return found == childNodesByKey_.end() ? nullptr : found->second;
    }
    // Stores a child under a key; none removes the key.
    void setNodeForKey(const Key& key, NodePtr node) {
        if (node) {
            childNodesByKey_[key] = std::move(node);
        } else {
            childNodesByKey_.erase(key);
        }
    }

    // The value of the child under a key; none without a child.
    std::optional<Value> valueForKey(const Key& key) const {
        auto child = nodeForKey(key);
        return child ? child->value() : std::nullopt;
    }
    // A new child holding the value replaces any child under the key, with that child's subtree.
    void setValueForKey(const Key& key, std::optional<Value> value) {
        childNodesByKey_[key] = Node::make(key, std::move(value), this->weak_from_this());
    }

    // Follows the path from here. A missing key ends the walk: with shouldRetunLastExistingNode the
    // deepest node reached is the answer, otherwise none. The answer is never the root tree itself,
    // so an empty path (or a first key that is missing) gives none.
    template <typename Path>
    NodePtr getNode(const Path& path, bool shouldRetunLastExistingNode) const {
        NodePtr current = asNode();
        const PrefixTree* tree = this;
        for (const auto& key : path) {
            auto child = tree->nodeForKey(key);
            if (!child) {
                if (!shouldRetunLastExistingNode) return nullptr;
                break;
            }
            current = child;
            tree = current.get();
        }
        return current;
    }

    template <typename Path>
    std::optional<Value> getValue(const Path& path, bool shouldRetunLastExistingNode) const {
        auto found = getNode(path, shouldRetunLastExistingNode);
        return found ? found->value() : std::nullopt;
    }

    // Creates the missing nodes along the path and sets the last one's value (none clears it). An
    // empty path asked of a root tree changes nothing.
    template <typename Path>
    void setValueForPath(const Path& path, std::optional<Value> newValue) {
        PrefixTree* tree = this;
        NodePtr current = asNode();
        for (const auto& key : path) {
            auto child = tree->nodeForKey(key);
            if (!child) {
                child = Node::make(key, std::nullopt, tree->weak_from_this());
                tree->childNodesByKey_[key] = child;
            }
            current = child;
            tree = current.get();
        }
        if (current) current->setValue(std::move(newValue));
    }

protected:
    PrefixTree() = default;
    // This object as a node, or none for a root tree.
    virtual NodePtr asNode() const { return nullptr; }

private:
    ChildNodes childNodesByKey_;
};

template <typename Key, typename Value>
class PrefixTreeNode final : public PrefixTree<Key, Value> {
public:
    using Tree = PrefixTree<Key, Value>;

    // A node without children.
    static std::shared_ptr<PrefixTreeNode> make(Key key, std::optional<Value> value, std::weak_ptr<Tree> parentTree) {
        return std::shared_ptr<PrefixTreeNode>(new PrefixTreeNode(std::move(key), std::move(value), std::move(parentTree)));
    }

    const Key& key() const { return key_; }
    const std::optional<Value>& value() const { return value_; }
    void setValue(std::optional<Value> value) { value_ = std::move(value); }

    // The tree or node holding this node; none once it is gone.
    std::shared_ptr<Tree> parentTree() const { return parentTree_.lock(); }
    void setParentTree(std::weak_ptr<Tree> parent) { parentTree_ = std::move(parent); }
    // The parent when it is a node; none for a child of the root tree.
    std::shared_ptr<PrefixTreeNode> parentNode() const { return std::dynamic_pointer_cast<PrefixTreeNode>(parentTree()); }

protected:
    typename Tree::NodePtr asNode() const override {
        return std::const_pointer_cast<PrefixTreeNode>(std::static_pointer_cast<const PrefixTreeNode>(this->shared_from_this()));
    }

private:
    PrefixTreeNode(Key key, std::optional<Value> value, std::weak_ptr<Tree> parentTree)
        : key_(std::move(key)), value_(std::move(value)), parentTree_(std::move(parentTree)) {}

    Key key_;
    std::optional<Value> value_;
    std::weak_ptr<Tree> parentTree_;
};

}  // namespace quorin
