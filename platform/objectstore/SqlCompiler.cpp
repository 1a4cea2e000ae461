/*
 * Turns predicates, sort orders and column choices into SQL text for one entity's table.
 * compileCondition runs a Compiler over the predicate tree; nodes with a key path go through
 * compilePath, which nests one subquery for each relationship step and ends in leaf or in a test
 * of the relationship itself. Names are looked up in the model before they enter the text, and
 * compared values travel separately as parameters, in the order of their placeholders. The other
 * functions build the ORDER BY list, the column list and conditions on sets of keys.
 */
#include "platform/objectstore/SqlCompiler.h"

#include "platform/objectstore/SqlConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"

namespace quorin::objectstore {

namespace {

using Node = Predicate::Node;

Error keyPathError(const EntityDescription& entity, const std::string& keyPath) {
    return storeError(StoreErrorCode::invalidKeyPath, "no key path \"" + keyPath + "\" in entity " + entity.name());
}

// Holds the state of one compilation: needsMemoryPass gathers over the whole tree and is not reset
// at the start, so each condition gets a Compiler of its own.
class Compiler {
public:
    explicit Compiler(const Model& model) : model_(model) {}

    // Values are appended to params in the order their placeholders stand in the returned text;
    // joining the children left to right keeps the two in step. Joined conditions carry their own
    // parentheses, so they can be nested under any operator.
    Result<std::string> compile(const EntityDescription& entity, const Predicate& predicate, std::vector<Value>& params) {
        const Node& node = predicate.node();
        switch (node.kind) {
            case Node::Kind::truth: return std::string("1");
            case Node::Kind::inMemory: needsMemoryPass = true; return std::string("1");
            case Node::Kind::conjunction:
            case Node::Kind::disjunction: {
                std::string joined;
                for (const auto& child : node.children) {
                    auto sql = compile(entity, child, params);
                    if (!sql) return sql;
                    joined += (joined.empty() ? "(" : (node.kind == Node::Kind::conjunction ? " AND " : " OR ")) + *sql;
                }
                return joined.empty() ? std::string("1") : joined + ")";
            }
            case Node::Kind::negation: {
                // The child gets its own parameter list and a cleared flag, so that its need for a
                // memory pass can be told from that of earlier siblings. If it has one, its SQL is
                // dropped and its values with it, since they would have no placeholders, and the
                // flag stays set. Otherwise the earlier flag is restored and the values are
                // appended.
                std::vector<Value> inner;
                bool before = needsMemoryPass;
                needsMemoryPass = false;
                auto sql = compile(entity, node.children.front(), inner);
                if (!sql) return sql;
                if (needsMemoryPass) return std::string("1");  // NOT of a superset is no superset
                needsMemoryPass = before;
                params.insert(params.end(), inner.begin(), inner.end());
                return "NOT (" + *sql + ")";
            }
            case Node::Kind::selfIn: {
                std::vector<std::int64_t> keys;
                for (const auto& id : node.objects) {
                    // Entities are compared by address, so the ID must refer to the very
                    // description being compiled. Temporary IDs and those of other entities are
                    // left out, and if none remain the condition is the constant 0.
                    if (!id.isTemporary() && id.entity() == &entity) keys.push_back(id.pk());
                }
                if (keys.empty()) return std::string("0");
                auto condition = keysCondition("pk", keys);
                params.insert(params.end(), condition.params.begin(), condition.params.end());
                return std::move(condition.sql);
            }
            case Node::Kind::comparison:
            case Node::Kind::membership:
            case Node::Kind::relatedTo: return compilePath(entity, node, splitKeyPath(node.keyPath), 0, params);
        }
        return std::string("0");
    }

    bool needsMemoryPass = false;

private:
    // The condition on `entity` for the rest of the key path from `position`.
    Result<std::string> compilePath(const EntityDescription& entity, const Node& node, const std::vector<std::string>& path,
                                    std::size_t position, std::vector<Value>& params) {
        if (position >= path.size()) return keyPathError(entity, node.keyPath);
        const std::string& component = path[position];
        bool last = position + 1 == path.size();
        if (const AttributeDescription* attribute = entity.attribute(component)) {
            if (!last || node.kind == Node::Kind::relatedTo) return keyPathError(entity, node.keyPath);
            return leaf(quoted(attribute->name), node, params);
        }
        const RelationshipDescription* relationship = entity.relationship(component);
        if (!relationship) return keyPathError(entity, node.keyPath);
        // The model must hold the destination entity of every relationship, since the result is
        // dereferenced at once.
        const EntityDescription& destination = *model_.findEntity(relationship->destinationEntity);
        if (last) {
            // A relationship as the last step accepts only relatedTo, or equal and notEqual
            // against null; other operators and membership give an invalidKeyPath error.
            if (node.kind != Node::Kind::relatedTo && !(node.kind == Node::Kind::comparison && isNull(node.value) &&
                                                        (node.op == ComparisonOperator::equal || node.op == ComparisonOperator::notEqual))) {
                return keyPathError(entity, node.keyPath);
            }
        }
        std::string inner;
        if (last) {
            bool nullTest = node.kind != Node::Kind::relatedTo;
            if (!relationship->isToMany) {
                if (nullTest) return quoted(foreignKeyColumn(*relationship)) + (node.op == ComparisonOperator::equal ? " IS NULL" : " IS NOT NULL");
                if (node.objects.empty() || node.objects.front().isTemporary()) return std::string("0");
                params.push_back(node.objects.front().pk());
                return quoted(foreignKeyColumn(*relationship)) + " = ?";
            }
            if (nullTest) {
                // A to-many compared with nil: empty or not.
                std::string any = anyOf(entity, *relationship, destination, "1");
                return node.op == ComparisonOperator::equal ? "NOT (" + any + ")" : any;
            }
            if (node.objects.empty() || node.objects.front().isTemporary()) return std::string("0");
            params.push_back(node.objects.front().pk());
            inner = "pk = ?";
        } else {
            // The rest of the path is compiled against the destination and becomes the WHERE of
            // this step's subquery. For "a.b.c" the test on c is built first, then wrapped for b,
            // then for a. The outer steps bind no values, so the parameter order holds.
            auto sql = compilePath(destination, node, path, position + 1, params);
            if (!sql) return sql;
            inner = *sql;
        }
        if (!relationship->isToMany) {
            return quoted(foreignKeyColumn(*relationship)) + " IN (SELECT pk FROM " + quoted(destination.name()) + " WHERE " + inner + ")";
        }
        return anyOf(entity, *relationship, destination, inner);
    }

    // Selects the owners with at least one destination row that meets the condition. With a join
    // table it goes from target back to owner; otherwise the destination rows carry the owner's
    // key in the inverse's foreign key column, so the inverse must exist there.
    std::string anyOf(const EntityDescription& entity, const RelationshipDescription& relationship,
                      const EntityDescription& destination, const std::string& condition) {
        if (usesJoinTable(relationship)) {
            return "pk IN (SELECT owner FROM " + quoted(joinTableName(entity, relationship)) + " WHERE target IN (SELECT pk FROM " +
                   quoted(destination.name()) + " WHERE " + condition + "))";
        }
        const RelationshipDescription& inverse = *destination.relationship(relationship.inverseName);
        return "pk IN (SELECT " + quoted(foreignKeyColumn(inverse)) + " FROM " + quoted(destination.name()) + " WHERE " + condition + ")";
    }

    Result<std::string> leaf(const std::string& column, const Node& node, std::vector<Value>& params) {
        if (node.kind == Node::Kind::membership) {
            std::size_t n = 0;
            // Nulls are skipped and the placeholders counted from what was bound: {3, null, 5}
            // gives IN (?, ?) with 3 and 5. An empty or all-null list gives 0.
            for (const auto& v : node.values) {
                if (isNull(v)) continue;
                params.push_back(v);
                ++n;
            }
            return n == 0 ? std::string("0") : column + " IN (" + placeholders(n) + ")";
        }
        switch (node.op) {
            // IS treats NULL as an ordinary value, where = would yield NULL. A row with a NULL
            // column therefore passes IS NOT against a non-null value.
            case ComparisonOperator::equal: params.push_back(node.value); return column + " IS ?";
            case ComparisonOperator::notEqual: params.push_back(node.value); return column + " IS NOT ?";
            case ComparisonOperator::less: params.push_back(node.value); return column + " < ?";
            case ComparisonOperator::lessOrEqual: params.push_back(node.value); return column + " <= ?";
            case ComparisonOperator::greater: params.push_back(node.value); return column + " > ?";
            case ComparisonOperator::greaterOrEqual: params.push_back(node.value); return column + " >= ?";
            // Substring tests by position, not LIKE, so that no character of the value is a pattern.
            case ComparisonOperator::beginsWith:
                params.push_back(node.value);
                params.push_back(node.value);
                return "substr(" + column + ", 1, length(?)) = ?";
            case ComparisonOperator::endsWith:
                params.push_back(node.value);
                params.push_back(node.value);
                params.push_back(node.value);
                // For the suffix "bc", substr(column, -2) takes the last two characters. An empty
                // suffix would give offset 0, which does not count from the end, so the first arm
                // accepts any non-null column instead. The value is bound three times, once for
                // each placeholder.
                return "(length(?) = 0 AND " + column + " IS NOT NULL OR substr(" + column + ", -length(?)) = ?)";
            case ComparisonOperator::contains:
                params.push_back(node.value);
                return "instr(" + column + ", ?) > 0";
        }
        return std::string("0");
    }

    const Model& model_;
};

}  // namespace

// The result has at least one element, so callers may use back() freely. "a.b" gives "a" and "b";
// an empty path, or a dot at the end, gives an empty component.
std::vector<std::string> splitKeyPath(const std::string& keyPath) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : keyPath) {
        if (c == '.') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

Result<CompiledCondition> compileCondition(const Model& model, const EntityDescription& entity, const Predicate& predicate) {
    Compiler compiler(model);
    CompiledCondition out;
    auto sql = compiler.compile(entity, predicate, out.params);
    if (!sql) return sql.error();
    out.sql = *sql;
    out.needsMemoryPass = compiler.needsMemoryPass;
    return out;
}

Result<std::string> compileOrderBy(const EntityDescription& entity, const std::vector<SortDescriptor>& sorts) {
    std::string sql;
    for (const auto& sort : sorts) {
        const AttributeDescription* attribute = entity.attribute(sort.key);
        if (!attribute) return keyPathError(entity, sort.key);
        sql += (sql.empty() ? "" : ", ") + quoted(attribute->name) + (sort.ascending ? " ASC" : " DESC");
    }
    // The key comes last to break ties, which makes the order total: a descending sort on one
    // attribute becomes that column DESC, pk ASC. Without sorts, pk alone decides.
    sql += (sql.empty() ? "pk ASC" : ", pk ASC");
    return sql;
}

// The column order is a contract with whoever reads the rows by position: pk, _version, one column
// per attribute, the to-one foreign keys and, unless the columns are for faults, the fingerprints.
// Bit i of storedFingerprints speaks for the attribute at index i, so 5 marks attributes 0 and 2.
std::string selectColumns(const EntityDescription& entity, std::uint32_t storedFingerprints, RowColumns columns) {
    const auto holdsFingerprint = [&](std::size_t i) { return ((storedFingerprints >> i) & 1u) != 0; };
    std::string sql = "pk, _version";
    for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
        const auto& a = entity.attributes()[i];
        if (columns == RowColumns::whole || !a.loadsOnFirstRead || !a.fingerprint) {
            sql += ", " + quoted(a.name);
            continue;
        }
        // A blob, so that bytes a foreign writer stored as another type never pass for a
        // fingerprint; coalesce() reads the bytes only where no fingerprint is stored.
        const std::string bytes = "CAST(" + quoted(a.name) + " AS BLOB)";
        sql += ", " + (holdsFingerprint(i) ? "coalesce(" + quoted(fingerprintColumn(a)) + ", " + bytes + ")" : bytes);
    }
    for (const auto& r : entity.relationships()) {
        if (!r.isToMany) sql += ", " + quoted(foreignKeyColumn(r));
    }
    if (columns == RowColumns::forFaults) return sql;
    for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
        const auto& a = entity.attributes()[i];
        if (!hasFingerprintColumn(a)) continue;
        // NULL stands in for a fingerprint that is not stored, so later columns keep their
        // positions whatever the bits say.
        sql += ", " + (holdsFingerprint(i) ? quoted(fingerprintColumn(a)) : std::string("NULL"));
    }
    return sql;
}

std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

KeysCondition keysCondition(const std::string& column, std::span<const std::int64_t> keys) {
    bool isRun = !keys.empty();
    // Keys 4, 5, 6 form a run and need two parameters, BETWEEN 4 AND 6; 4, 6 or an unsorted or
    // repeated key falls back to IN with one parameter each. Testing the order first means keys[i]
    // has a smaller neighbour, so subtracting 1 cannot overflow.
    for (std::size_t i = 1; isRun && i < keys.size(); ++i) isRun = keys[i - 1] < keys[i] && keys[i] - 1 == keys[i - 1];
    if (isRun) return {column + " BETWEEN ? AND ?", {keys.front(), keys.back()}};
    return {column + " IN (" + placeholders(keys.size()) + ")", {keys.begin(), keys.end()}};
}

}  // namespace quorin::objectstore
