#pragma once
// A typed predicate over the objects of one entity. Key paths name attributes, possibly through
// relationships ("equivalence.uniqueIdentifier"; a to-many step means "any of them"). A fetch
// compiles the predicate to SQL whose values are all bound parameters, after checking each key
// path against the model; an in-memory condition is allowed anywhere and is evaluated on the
// fetched objects (SQL then only narrows the candidates).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/Value.h"

namespace quorin::objectstore {

class ManagedObject;

enum class ComparisonOperator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, beginsWith, endsWith, contains };

class Predicate {
public:
    struct Node;

    Predicate();  // matches everything
    static Predicate truePredicate() { return Predicate(); }
    static Predicate compare(std::string keyPath, ComparisonOperator op, Value value);
    static Predicate in(std::string keyPath, std::vector<Value> values);
    // The relationship at the key path holds (or, for a to-many, contains) the object.
    static Predicate relatedTo(std::string keyPath, const ObjectID& object);
    // The object itself is one of these.
    static Predicate selfIn(std::vector<ObjectID> objects);
    static Predicate inMemory(std::function<bool(const ManagedObject&)> condition);

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);
    friend Predicate operator!(const Predicate& a);

    const Node& node() const { return *node_; }
    // Whether the object matches, with the same meaning as the compiled SQL.
    bool evaluate(const ManagedObject& object) const;
    bool hasInMemoryPart() const;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

struct Predicate::Node {
    enum class Kind { truth, conjunction, disjunction, negation, comparison, membership, relatedTo, selfIn, inMemory };
    Kind kind = Kind::truth;
    std::vector<Predicate> children;
    std::string keyPath;
    ComparisonOperator op = ComparisonOperator::equal;
    Value value;
    std::vector<Value> values;
    std::vector<ObjectID> objects;
    std::function<bool(const ManagedObject&)> condition;
};

// Sugar: Key("identifier") == std::int64_t(4), Key("name").beginsWith("a").
class Key {
public:
    explicit Key(std::string path) : path_(std::move(path)) {}
    Predicate operator==(Value v) const { return Predicate::compare(path_, ComparisonOperator::equal, std::move(v)); }
    Predicate operator!=(Value v) const { return Predicate::compare(path_, ComparisonOperator::notEqual, std::move(v)); }
    Predicate operator<(Value v) const { return Predicate::compare(path_, ComparisonOperator::less, std::move(v)); }
    Predicate operator<=(Value v) const { return Predicate::compare(path_, ComparisonOperator::lessOrEqual, std::move(v)); }
    Predicate operator>(Value v) const { return Predicate::compare(path_, ComparisonOperator::greater, std::move(v)); }
    Predicate operator>=(Value v) const { return Predicate::compare(path_, ComparisonOperator::greaterOrEqual, std::move(v)); }
    Predicate beginsWith(std::string s) const { return Predicate::compare(path_, ComparisonOperator::beginsWith, std::move(s)); }
    Predicate endsWith(std::string s) const { return Predicate::compare(path_, ComparisonOperator::endsWith, std::move(s)); }
    Predicate contains(std::string s) const { return Predicate::compare(path_, ComparisonOperator::contains, std::move(s)); }
    Predicate in(std::vector<Value> values) const { return Predicate::in(path_, std::move(values)); }
    Predicate relatedTo(const ObjectID& object) const { return Predicate::relatedTo(path_, object); }

private:
    std::string path_;
};

struct SortDescriptor {
    std::string key;  // an attribute of the fetched entity
    bool ascending = true;
};

}  // namespace quorin::objectstore
