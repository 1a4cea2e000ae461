/*
 * Builds predicate trees and tests single objects against them in memory. Each builder and logical
 * operator wraps one new node, and copies of a predicate share that node, which is const once
 * wrapped. Evaluation goes from Predicate::evaluate to evaluateNode and recurses through the
 * children. Nodes with a key path collect the objects or values it leads to, and one match among
 * them is enough.
 */
#include "platform/objectstore/Predicate.h"

#include <algorithm>

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/SqlCompiler.h"

namespace quorin::objectstore {

namespace {

using Node = Predicate::Node;

// Null is handled in stages: membership skips it on both sides, equal and notEqual hand it to
// compareValues, and the ordering and text operators reject it on either side. A membership list
// holding only nulls thus matches nothing.
bool leafMatches(const Value& candidate, const Node& node) {
    if (node.kind == Node::Kind::membership) {
        if (isNull(candidate)) return false;
        return std::any_of(node.values.begin(), node.values.end(),
                           [&](const Value& v) { return !isNull(v) && compareValues(candidate, v) == 0; });
    }
    const Value& v = node.value;
    switch (node.op) {
        case ComparisonOperator::equal: return compareValues(candidate, v) == 0;
        case ComparisonOperator::notEqual: return compareValues(candidate, v) != 0;
        default: break;
    }
    if (isNull(candidate) || isNull(v)) return false;
    switch (node.op) {
        case ComparisonOperator::less: return compareValues(candidate, v) < 0;
        case ComparisonOperator::lessOrEqual: return compareValues(candidate, v) <= 0;
        case ComparisonOperator::greater: return compareValues(candidate, v) > 0;
        case ComparisonOperator::greaterOrEqual: return compareValues(candidate, v) >= 0;
        default: break;
    }
    const auto* text = std::get_if<std::string>(&candidate);
    const auto* part = std::get_if<std::string>(&v);
    if (!text || !part) return false;
    switch (node.op) {
        case ComparisonOperator::beginsWith: return text->compare(0, part->size(), *part) == 0 && text->size() >= part->size();
        case ComparisonOperator::endsWith:
            // The size test comes first because the offset is an unsigned difference: for "c" and
            // "bc", 1 - 2 would wrap and compare() would throw std::out_of_range.
            return text->size() >= part->size() && text->compare(text->size() - part->size(), part->size(), *part) == 0;
        case ComparisonOperator::contains: return text->find(*part) != std::string::npos;
        default: return false;
    }
}

bool evaluateNode(const Node& node, const ManagedObject& object) {
    switch (node.kind) {
        case Node::Kind::truth: return true;
        case Node::Kind::conjunction:
            return std::all_of(node.children.begin(), node.children.end(), [&](const Predicate& p) { return p.evaluate(object); });
        case Node::Kind::disjunction:
            return std::any_of(node.children.begin(), node.children.end(), [&](const Predicate& p) { return p.evaluate(object); });
        case Node::Kind::negation: return !node.children.front().evaluate(object);
        case Node::Kind::selfIn:
            return std::find(node.objects.begin(), node.objects.end(), object.objectID()) != node.objects.end();
        case Node::Kind::inMemory: return node.condition(object);
        case Node::Kind::relatedTo: {
            auto path = splitKeyPath(node.keyPath);
            auto targets = object.objectsAlongKeyPath(path);
            return std::any_of(targets.begin(), targets.end(),
                               [&](const auto& t) { return !node.objects.empty() && t->objectID() == node.objects.front(); });
        }
        case Node::Kind::comparison:
        case Node::Kind::membership: {
            auto path = splitKeyPath(node.keyPath);
            bool nilTest = node.kind == Node::Kind::comparison && isNull(node.value) &&
                           (node.op == ComparisonOperator::equal || node.op == ComparisonOperator::notEqual);
            if (nilTest) {
                // A relationship compared with nil: whether it holds nothing (or something).
                std::vector<std::string> head(path.begin(), path.end() - 1);
                auto owners = object.objectsAlongKeyPath(head);
                // The first owner's entity decides for all owners whether the last step is a
                // relationship. With no owner, or with an attribute there, the value comparison
                // below takes over.
                if (!owners.empty() && owners.front()->entity().relationship(path.back())) {
                    // With two owners, one holding nothing and one holding something, equal and
                    // notEqual are both true, since each needs just one such owner.
                    return std::any_of(owners.begin(), owners.end(), [&](const auto& o) {
                        bool empty = o->objectsAlongKeyPath({path.back()}).empty();
                        return node.op == ComparisonOperator::equal ? empty : !empty;
                    });
                }
            }
            auto values = object.valuesAlongKeyPath(path);
            // Values 3 and 8 satisfy < 5, >= 5 and != 3 alike, whereas the negation of == 3 fails
            // on them. A path that yields no values matches under no operator, notEqual included.
            return std::any_of(values.begin(), values.end(), [&](const Value& v) { return leafMatches(v, node); });
        }
    }
    return false;
}

// The node can be changed only until a builder wraps it in a Predicate, which holds it as const;
// that is what makes sharing it between copies sound.
std::shared_ptr<Node> makeNode(Node::Kind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    return node;
}

}  // namespace

Predicate::Predicate() : node_(makeNode(Node::Kind::truth)) {}

Predicate Predicate::compare(std::string keyPath, ComparisonOperator op, Value value) {
    auto node = makeNode(Node::Kind::comparison);
    node->keyPath = std::move(keyPath);
    node->op = op;
    node->value = std::move(value);
    return Predicate(node);
}

Predicate Predicate::in(std::string keyPath, std::vector<Value> values) {
    auto node = makeNode(Node::Kind::membership);
    node->keyPath = std::move(keyPath);
    node->values = std::move(values);
    return Predicate(node);
}

Predicate Predicate::relatedTo(std::string keyPath, const ObjectID& object) {
    auto node = makeNode(Node::Kind::relatedTo);
    node->keyPath = std::move(keyPath);
    node->objects = {object};
    return Predicate(node);
}

Predicate Predicate::selfIn(std::vector<ObjectID> objects) {
    auto node = makeNode(Node::Kind::selfIn);
    node->objects = std::move(objects);
    return Predicate(node);
}

// The condition must hold a target, because evaluating an empty std::function throws
// std::bad_function_call.
Predicate Predicate::inMemory(std::function<bool(const ManagedObject&)> condition) {
    auto node = makeNode(Node::Kind::inMemory);
    node->condition = std::move(condition);
    return Predicate(node);
}

// Copies two node pointers, not the subtrees. Evaluation runs left to right and stops at the first
// false operand, so a costly in-memory condition is best placed on the right.
Predicate operator&&(const Predicate& a, const Predicate& b) {
    auto node = makeNode(Node::Kind::conjunction);
    node->children = {a, b};
    return Predicate(node);
}

Predicate operator||(const Predicate& a, const Predicate& b) {
    auto node = makeNode(Node::Kind::disjunction);
    node->children = {a, b};
    return Predicate(node);
}

Predicate operator!(const Predicate& a) {
    auto node = makeNode(Node::Kind::negation);
    node->children = {a};
    return Predicate(node);
}

bool Predicate::evaluate(const ManagedObject& object) const { return evaluateNode(*node_, object); }

// Searches the whole tree, below negations too, and stops at the first in-memory node; other
// leaves have no children and so give false.
bool Predicate::hasInMemoryPart() const {
    if (node_->kind == Node::Kind::inMemory) return true;
    return std::any_of(node_->children.begin(), node_->children.end(), [](const Predicate& p) { return p.hasInMemoryPart(); });
}

}  // namespace quorin::objectstore
