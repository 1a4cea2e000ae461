/*
 * Builds the object model that ties each concrete item class to its entity, attributes and default
 * values. Two helpers add the attributes that the ignore items share and those that the location
 * rules share, and each entity then adds its own. The model is finished after the last entity and
 * handed out as one shared constant object. The attribute names are plain strings that the item
 * classes repeat in their getters and setters, so a rename has to be made in both places.
 */
#include "PreferencesWorkflow/Sources/Items/PreferencesModel.h"

#include <cstdlib>

#include "PreferencesWorkflow/Sources/Items/QNIgnoreItem.h"
#include "PreferencesWorkflow/Sources/Items/QNSelectionRule.h"
#include "PreferencesWorkflow/Sources/Items/QNSmartSelectionRule.h"

namespace quorin {

namespace {

using objectstore::AttributeType;
using objectstore::EntityDescription;

void addIgnoreItemAttributes(EntityDescription& entity) {
    entity.attribute("enabled", AttributeType::boolean, true)
        .attribute("editable", AttributeType::boolean, true)
        .attribute("hidden", AttributeType::boolean, false)
        .attribute("order", AttributeType::integer64, std::int64_t{0})
        .attribute("rawMembershipMode", AttributeType::string, objectstore::makeValue("Untouchable"));
}

void addLocationRuleAttributes(EntityDescription& entity) {
    entity.attribute("enabled", AttributeType::boolean, true)
        .attribute("hidden", AttributeType::boolean, false)
        .attribute("order", AttributeType::integer64, std::int64_t{0})
        .attribute("path", AttributeType::string, objectstore::makeValue(""));
}

}  // namespace

std::shared_ptr<const objectstore::Model> preferencesModel() {
    // Initialisation of a local static runs once, even when several threads make the first call
    // together.
    static const std::shared_ptr<const objectstore::Model> model = [] {
        auto built = std::make_shared<objectstore::Model>("PreferencesModel");
        auto& nodes = built->entity(objectstore::entityName<QNNodeIgnoreItem>()).objectClass<QNNodeIgnoreItem>();
        addIgnoreItemAttributes(nodes);
        // The default "[]" is an empty JSON array, so a new node reads as having no whitelisted
        // paths.
        nodes.attribute("path", AttributeType::string, objectstore::makeValue(""))
            .attribute("forceWhitelistedPaths", AttributeType::string, objectstore::makeValue("[]"));
        auto& groups = built->entity(objectstore::entityName<QNExtensionIgnoreItemGroup>()).objectClass<QNExtensionIgnoreItemGroup>();
        addIgnoreItemAttributes(groups);
        groups.attribute("pathExtensions", AttributeType::string, objectstore::makeValue("[]"));
        addLocationRuleAttributes(built->entity(objectstore::entityName<QNAlwaysSelectionRule>()).objectClass<QNAlwaysSelectionRule>());
        addLocationRuleAttributes(built->entity(objectstore::entityName<QNNeverSelectionRule>()).objectClass<QNNeverSelectionRule>());
        // The flag is named "isEnabled" here but "enabled" in the other entities. The rule data
        // has no default, so a new object carries none until setRuleInfo stores it.
        built->entity(objectstore::entityName<QNSmartSelectionRule>())
            .objectClass<QNSmartSelectionRule>()
            .attribute("isEnabled", AttributeType::boolean, true)
            .attribute("order", AttributeType::integer64, std::int64_t{0})
            .attribute("privateData", AttributeType::binary);
        // The model is part of the program: a model that does not finish is a build defect.
        if (!built->finish().ok()) std::abort();
        return built;
    }();
    return model;
}

}  // namespace quorin
