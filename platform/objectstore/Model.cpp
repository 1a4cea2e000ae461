/*
 * Builds an object model step by step and checks it once at the end. The builder steps append
 * descriptions to an entity and return that entity for chaining; they report no errors themselves.
 * Model::finish() then goes over the whole model, stops at the first problem and marks the model
 * finished only when there is none. Look-ups scan in declaration order, and a property's position
 * in its vector doubles as its index.
 */
#include "platform/objectstore/Model.h"

#include <set>

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/StoreError.h"

namespace quorin::objectstore {

namespace {

bool isPlainIdentifier(const std::string& name) {
    // The first character must be a letter, so "_a" and "1a" fail while "a_1" passes. The cast is
    // needed because a plain char may be negative, for which the character tests are undefined.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

Error modelError(const std::string& what) { return storeError(StoreErrorCode::invalidModel, what); }

}  // namespace

int EntityDescription::attributeIndex(std::string_view name) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int EntityDescription::relationshipIndex(std::string_view name) const {
    for (std::size_t i = 0; i < relationships_.size(); ++i) {
        if (relationships_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// The pointer reaches into the entity's vector: a later builder step that adds an attribute may
// move the elements and leave it dangling.
const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
    int i = attributeIndex(name);
    return i < 0 ? nullptr : &attributes_[static_cast<std::size_t>(i)];
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const {
    int i = relationshipIndex(name);
    return i < 0 ? nullptr : &relationships_[static_cast<std::size_t>(i)];
}

const FetchedPropertyDescription* EntityDescription::fetchedProperty(std::string_view name) const {
    for (const auto& f : fetchedProperties_) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

EntityDescription& EntityDescription::attribute(std::string name, AttributeType type, Value defaultValue) {
    attributes_.push_back({std::move(name), type, std::move(defaultValue), {}});
    return *this;
}

EntityDescription& EntityDescription::transformable(std::string name, std::string valueTransformerName) {
    attributes_.push_back({std::move(name), AttributeType::transformable, {}, std::move(valueTransformerName)});
    return *this;
}

EntityDescription& EntityDescription::loadedOnFirstRead(std::string_view name, BytesFingerprint fingerprint) {
    // An unknown name is refused by finish(): marked here, it would name no attribute.
    for (auto& a : attributes_) {
        if (a.name != name) continue;
        a.loadsOnFirstRead = true;
        a.fingerprint = std::move(fingerprint);
        return *this;
    }
    // Only attributes declared so far are searched, so naming one before its declaration lands
    // here too and makes finish() fail, even if the attribute is added afterwards.
    unknownLoadedOnFirstRead_.emplace_back(name);
    return *this;
}

EntityDescription& EntityDescription::toOne(std::string name, std::string destination, std::string inverse,
                                            DeleteRule rule) {
    // The slot must be taken before the relationship is appended, since toOneCount() is the size
    // of relationships_ less the to-many ones. Declaring to-one, to-many, to-one gives slots 0, 0,
    // 1: at the third step the count is 2 - 1 = 1.
    relationshipSlots_.push_back(toOneCount());
    relationships_.push_back({std::move(name), std::move(destination), false, std::move(inverse), rule});
    return *this;
}

EntityDescription& EntityDescription::toMany(std::string name, std::string destination, std::string inverse,
                                             DeleteRule rule) {
    // The old count is the slot, and the raised count goes with the append below: toOneCount() is
    // right again only after both.
    relationshipSlots_.push_back(toManyCount_++);
    relationships_.push_back({std::move(name), std::move(destination), true, std::move(inverse), rule});
    return *this;
}

EntityDescription& EntityDescription::fetched(std::string name, std::string destination,
                                              std::function<Predicate(const ManagedObject&)> predicate) {
    fetchedProperties_.push_back({std::move(name), std::move(destination), std::move(predicate)});
    return *this;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    return factory_ ? factory_() : std::make_shared<ManagedObject>();
}

EntityDescription& Model::entity(std::string name) {
    auto entity = std::make_unique<EntityDescription>();
    entity->name_ = std::move(name);
    // Read before the append, so it equals the entity's position in entities_. Entities are held
    // by pointer, which keeps references handed out earlier valid when the vector grows.
    entity->index_ = entities_.size();
    entities_.push_back(std::move(entity));
    return *entities_.back();
}

const EntityDescription* Model::findEntity(std::string_view name) const {
    for (const auto& e : entities_) {
        if (e->name() == name) return e.get();
    }
    return nullptr;
}

// Works in two passes: names and attributes first, then destinations and inverses. A relationship
// may therefore name an entity declared after its own.
Result<void> Model::finish() {
    std::set<std::string> entityNames;
    for (const auto& e : entities_) {
        if (!isPlainIdentifier(e->name())) return modelError("entity name is not a plain identifier: " + e->name());
        if (!entityNames.insert(e->name()).second) return modelError("duplicate entity " + e->name());
        // One set serves attributes, relationships and fetched properties, so a relationship
        // cannot share its name with an attribute of the same entity. "pk" is refused because the
        // tables use it for their key column.
        std::set<std::string> names;
        auto checkName = [&](const std::string& n) -> Result<void> {
            if (!isPlainIdentifier(n) || n == "pk") return modelError("property name not allowed: " + e->name() + "." + n);
            if (!names.insert(n).second) return modelError("duplicate property " + e->name() + "." + n);
            return {};
        };
        if (!e->unknownLoadedOnFirstRead_.empty()) {
            return modelError("no attribute to load on first read: " + e->name() + "." + e->unknownLoadedOnFirstRead_.front());
        }
        for (std::size_t i = 0; i < e->attributes().size(); ++i) {
            const auto& a = e->attributes()[i];
            if (auto r = checkName(a.name); !r) return r;
            // The limit below is on position, not on how many attributes load late: index 31
            // passes, while index 32 is refused even if it is the only one.
            if (!a.loadsOnFirstRead) continue;
            // Objects mark the values still to load in one word.
            if (i >= EntityDescription::kMostAttributesLoadedOnFirstRead) {
                return modelError("too late an attribute to load on first read: " + e->name() + "." + a.name);
            }
            if (a.type != AttributeType::binary && a.type != AttributeType::transformable) {
                return modelError("only bytes load on first read: " + e->name() + "." + a.name);
            }
        }
        for (const auto& r : e->relationships()) {
            if (auto c = checkName(r.name); !c) return c;
        }
        for (const auto& f : e->fetchedProperties()) {
            if (auto c = checkName(f.name); !c) return c;
        }
    }
    for (const auto& e : entities_) {
        for (const auto& r : e->relationships()) {
            const EntityDescription* destination = findEntity(r.destinationEntity);
            if (!destination) return modelError("unknown destination of " + e->name() + "." + r.name);
            if (r.inverseName.empty()) continue;
            const RelationshipDescription* inverse = destination->relationship(r.inverseName);
            // Both sides must name each other. If Group.items goes to Item with inverse "owner",
            // then Item.owner must go to Group with inverse "items"; declaring the inverse on one
            // side alone fails.
            if (!inverse || inverse->inverseName != r.name || inverse->destinationEntity != e->name()) {
                return modelError("inverse of " + e->name() + "." + r.name + " does not point back");
            }
            // At least one side of a pair must be to-one, as that side holds the foreign key
            // through which the other's members are found.
            if (r.isToMany && inverse->isToMany) {
                return modelError("many-to-many relationships are not supported: " + e->name() + "." + r.name);
            }
        }
        for (const auto& f : e->fetchedProperties()) {
            if (!findEntity(f.destinationEntity)) return modelError("unknown destination of " + e->name() + "." + f.name);
        }
    }
    finished_ = true;
    return {};
}

std::string entityNameFromClassName(const std::string& className) {
    // A name of two characters or fewer gives an empty string, which finish() would refuse as an
    // entity name.
    return className.size() <= 2 ? std::string() : className.substr(2);
}

bool isToManyThroughForeignKey(const EntityDescription& entity, const RelationshipDescription& relationship,
                               const Model& model) {
    (void)entity;
    // A to-many without an inverse passes finish() but answers false here, as no to-one side is
    // known to hold its key. An unknown destination or inverse also gives false, so an unfinished
    // model can be asked.
    if (!relationship.isToMany || relationship.inverseName.empty()) return false;
    const EntityDescription* destination = model.findEntity(relationship.destinationEntity);
    const RelationshipDescription* inverse = destination ? destination->relationship(relationship.inverseName) : nullptr;
    return inverse && !inverse->isToMany;
}

}  // namespace quorin::objectstore
