#pragma once
// The managed object model, declared in code: entities with typed attributes (and defaults),
// to-one and to-many relationships with optional inverses and a delete rule each, and fetched
// properties. A model is immutable once finished and may be shared between threads.
//
// Names of entities and properties become SQL identifiers: finish() accepts only plain
// identifiers ([A-Za-z][A-Za-z0-9_]*), so no name can change what a statement does.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Value.h"

namespace quorin::objectstore {

class Predicate;
class ManagedObject;

enum class AttributeType { integer64, boolean, doubleValue, string, date, binary, transformable };

enum class DeleteRule { nullify, cascade, deny, noAction };

// A hash of an attribute's bytes, chosen by the model: what a check against the bytes compares.
using BytesFingerprint = std::function<std::uint64_t(std::span<const std::uint8_t>)>;

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::integer64;
    Value defaultValue;  // monostate: no default
    std::string valueTransformerName;  // transformable attributes: how callers encode the bytes
    // Bytes a fetch leaves out of the object: the first read of the attribute loads them from the
    // row the object was read from (see ManagedObject). A stored none is known at once.
    bool loadsOnFirstRead = false;
    // With loadsOnFirstRead: kept in place of the bytes left out, so that comparing them with a
    // fingerprint made before loads nothing (ManagedObject::fingerprint).
    BytesFingerprint fingerprint;
};

struct RelationshipDescription {
    std::string name;
    std::string destinationEntity;
    bool isToMany = false;
    std::string inverseName;  // empty: no inverse
    DeleteRule deleteRule = DeleteRule::nullify;
};

// A read-only property computed by a fetch: the destination objects matching a predicate made
// from the source object.
struct FetchedPropertyDescription {
    std::string name;
    std::string destinationEntity;
    std::function<Predicate(const ManagedObject&)> predicate;
};

class EntityDescription {
public:
    const std::string& name() const { return name_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    const std::vector<FetchedPropertyDescription>& fetchedProperties() const { return fetchedProperties_; }
    std::size_t index() const { return index_; }
    // Objects keep state for each relationship in a slot of its kind, to-one or to-many, and none
    // of the other kind: the position of relationship `index` among the relationships of its kind.
    std::size_t relationshipSlot(std::size_t index) const { return relationshipSlots_[index]; }
    std::size_t toOneCount() const { return relationships_.size() - toManyCount_; }
    std::size_t toManyCount() const { return toManyCount_; }

    // -1 when absent. Names are looked up as views: a literal key builds no string.
    int attributeIndex(std::string_view name) const;
    int relationshipIndex(std::string_view name) const;
    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;
    const FetchedPropertyDescription* fetchedProperty(std::string_view name) const;

    // Builder steps (before the model is finished).
    EntityDescription& attribute(std::string name, AttributeType type, Value defaultValue = {});
    EntityDescription& transformable(std::string name, std::string valueTransformerName);
    // Makes the binary or transformable attribute `name`, declared before, one whose bytes load on
    // their first read; a fingerprint is kept of the bytes left out when one is given. For large
    // bytes most reads of an object never need: a fetch of many objects then neither copies nor
    // holds them. At most kMostAttributesLoadedOnFirstRead attributes of an entity's first ones.
    EntityDescription& loadedOnFirstRead(std::string_view name, BytesFingerprint fingerprint = {});
    static constexpr std::size_t kMostAttributesLoadedOnFirstRead = 32;
    EntityDescription& toOne(std::string name, std::string destination, std::string inverse = {},
                             DeleteRule rule = DeleteRule::nullify);
    EntityDescription& toMany(std::string name, std::string destination, std::string inverse = {},
                              DeleteRule rule = DeleteRule::nullify);
    EntityDescription& fetched(std::string name, std::string destination,
                               std::function<Predicate(const ManagedObject&)> predicate);
    // The class whose instances represent the entity's objects (ManagedObject when not named).
    template <typename T>
    EntityDescription& objectClass() {
        factory_ = [] { return std::shared_ptr<ManagedObject>(std::make_shared<T>()); };
        return *this;
    }
    std::shared_ptr<ManagedObject> makeObject() const;

private:
    friend class Model;
    std::string name_;
    std::size_t index_ = 0;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    std::vector<std::size_t> relationshipSlots_;  // indexed like relationships_
    std::size_t toManyCount_ = 0;
    std::vector<FetchedPropertyDescription> fetchedProperties_;
    std::function<std::shared_ptr<ManagedObject>()> factory_;
    std::vector<std::string> unknownLoadedOnFirstRead_;  // refused by Model::finish()
};

class Model {
public:
    explicit Model(std::string name) : name_(std::move(name)) {}
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const std::string& name() const { return name_; }

    // Adds an entity; the reference stays valid for the model's life.
    EntityDescription& entity(std::string name);

    // Checks names, destinations and inverses; after success the model is read-only.
    Result<void> finish();
    bool isFinished() const { return finished_; }

    const EntityDescription* findEntity(std::string_view name) const;
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return entities_; }

private:
    std::string name_;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
    bool finished_ = false;
};

// The entity name of a class registered under `className`: the class name without its first two
// characters ("QNRecentDuplicate" gives "RecentDuplicate").
std::string entityNameFromClassName(const std::string& className);

// The entity name of a managed object class that declares `static constexpr const char* className`.
template <typename T>
std::string entityName() {
    return entityNameFromClassName(T::className);
}

bool isToManyThroughForeignKey(const EntityDescription& entity, const RelationshipDescription& relationship,
                               const Model& model);

}  // namespace quorin::objectstore
