/*
 * Implements the ignore list's entries on top of the typed attribute helpers. The base class
 * handles the shared attributes, and the node and extension group classes extend its export, JSON
 * setup and prototype copy with their own, calling the base step first. JSON setup enters through
 * setupWithJSON, which unwraps the object and dispatches to the virtual setupWithJSONObject.
 * Getters read the managed object on each call, so no second copy of the state has to be kept in
 * step.
 */
#include "PreferencesWorkflow/Sources/Items/QNIgnoreItem.h"

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "PreferencesWorkflow/Sources/Items/ItemAttributes.h"
#include "Tools/Sources/JSONError.h"
#include "Tools/Sources/JSONText.h"

namespace quorin {

namespace {

// These are the keys of the JSON form, not the attribute names: the mode is "membershipMode" in
// JSON but "rawMembershipMode" in the store.
constexpr const char* kEnabledKey = "enabled";
constexpr const char* kEditableKey = "editable";
constexpr const char* kHiddenKey = "hidden";
constexpr const char* kMembershipModeKey = "membershipMode";
constexpr const char* kPathKey = "path";
constexpr const char* kForceWhitelistedPathsKey = "forceWhitelistedPaths";
constexpr const char* kPathExtensionsKey = "pathExtensions";

}  // namespace

// The false fallback applies only when the object yields no boolean; the model's own default for
// enabled and editable is true.
bool QNIgnoreItem::enabled() const { return items::boolAttribute(*this, "enabled", false); }
bool QNIgnoreItem::editable() const { return items::boolAttribute(*this, "editable", false); }
bool QNIgnoreItem::hidden() const { return items::boolAttribute(*this, "hidden", false); }
std::int64_t QNIgnoreItem::order() const { return items::integerAttribute(*this, "order"); }
std::string QNIgnoreItem::rawMembershipMode() const { return items::textAttribute(*this, "rawMembershipMode"); }

// The stored id is left as it is, so an unknown one is logged again on each call.
ContainerMembershipMode QNIgnoreItem::membershipModeValue() const {
    const auto id = rawMembershipMode();
    if (auto mode = containerMembershipModeFromId(id)) return *mode;
    logRuleProblem("Ignore item mode \"" + id + "\" names no mode; the item is taken as untouchable");
    return ContainerMembershipMode::untouchable;
}

const ContainerMembershipModeBoxPtr& QNIgnoreItem::membershipMode() const {
    return ContainerMembershipModeBox::sharedBox(membershipModeValue());
}

// Returns a copy of the slot's content, or an empty any when nothing has been set.
std::any QNIgnoreItem::viewModel() const {
    const auto* slot = transient("viewModel");
    return slot ? *slot : std::any();
}

Result<JSONObject> QNIgnoreItem::exportJSONObject() const {
    JSONObject object;
    object.set(kEnabledKey, enabled()).set(kEditableKey, editable()).set(kHiddenKey, hidden()).set(kMembershipModeKey, rawMembershipMode());
    return object;
}

Result<void> QNIgnoreItem::setupWithJSON(const Value& json) {
    auto object = JSONObject::from(json);
    if (!object) return JSONError::setupFailed("Invalid ignore item json " + json.dump());
    // The virtual call lets a node or group read its own keys too, although this method itself is
    // not virtual.
    return setupWithJSONObject(*object);
}

Result<void> QNIgnoreItem::setupWithJSONObject(const JSONObject& object) {
    auto isEnabled = valueCast<bool>(object[kEnabledKey]);
    auto isEditable = valueCast<bool>(object[kEditableKey]);
    auto isHidden = valueCast<bool>(object[kHiddenKey]);
    auto mode = valueCast<std::string>(object[kMembershipModeKey]);
    // All four values are checked before the first setter runs, so a failure here leaves the
    // object unchanged.
    if (!isEnabled || !isEditable || !isHidden || !mode) return JSONError::setupFailed("Invalid ignore item json object " + object.dump());
    setEnabled(*isEnabled);
    setEditable(*isEditable);
    setHidden(*isHidden);
    // The id is stored without checking that it names a mode; membershipModeValue deals with an
    // unknown one when it is read.
    setRawMembershipMode(*mode);
    return {};
}

// Unlike the JSON form, this also copies the order. The view model is not copied, so the new entry
// starts without its prototype's.
void QNIgnoreItem::setupWithProto(const QNIgnoreItem& prototype) {
    setEnabled(prototype.enabled());
    setEditable(prototype.editable());
    setHidden(prototype.hidden());
    setOrder(prototype.order());
    setRawMembershipMode(prototype.rawMembershipMode());
}

std::string QNNodeIgnoreItem::path() const { return items::textAttribute(*this, "path"); }
std::vector<std::string> QNNodeIgnoreItem::forceWhitelistedPaths() const { return items::textListAttribute(*this, "forceWhitelistedPaths"); }
void QNNodeIgnoreItem::setForceWhitelistedPaths(const std::vector<std::string>& paths) {
    items::setTextListAttribute(*this, "forceWhitelistedPaths", paths);
}

Result<JSONObject> QNNodeIgnoreItem::exportJSONObject() const {
    auto object = QNIgnoreItem::exportJSONObject();
    if (!object) return object;
    // The path and the list are written with jsonOfText and jsonOfTexts, so the setup has to read
    // them back with the matching textOfJSON and textsOfJSON.
    object->set(kPathKey, jsonOfText(path())).set(kForceWhitelistedPathsKey, jsonOfTexts(forceWhitelistedPaths()));
    return object;
}

Result<void> QNNodeIgnoreItem::setupWithJSONObject(const JSONObject& object) {
    if (auto base = QNIgnoreItem::setupWithJSONObject(object); !base.ok()) return base;
    auto nodePath = textOfJSON(object[kPathKey]);
    auto whitelisted = textsOfJSON(object[kForceWhitelistedPathsKey]);
    // Both keys are required, even for a node with no whitelisted paths, which needs an empty
    // list. Neither attribute is set unless both can be read.
    if (!nodePath || !whitelisted) return JSONError::setupFailed("Invalid node ignore item json object " + object.dump());
    setPath(*nodePath);
    setForceWhitelistedPaths(*whitelisted);
    return {};
}

void QNNodeIgnoreItem::setupWithProto(const QNIgnoreItem& prototype) {
    QNIgnoreItem::setupWithProto(prototype);
    // A prototype of the other class passes on only the shared attributes; this node then keeps
    // its own path and whitelisted paths.
    if (const auto* node = dynamic_cast<const QNNodeIgnoreItem*>(&prototype)) {
        setPath(node->path());
        setForceWhitelistedPaths(node->forceWhitelistedPaths());
    }
}

std::vector<std::string> QNExtensionIgnoreItemGroup::pathExtensions() const { return items::textListAttribute(*this, "pathExtensions"); }
// The texts are stored as given, with no lower-casing and no removal of a dot, so the caller has
// to pass them in the form the group expects.
void QNExtensionIgnoreItemGroup::setPathExtensions(const std::vector<std::string>& extensions) {
    items::setTextListAttribute(*this, "pathExtensions", extensions);
}

Result<JSONObject> QNExtensionIgnoreItemGroup::exportJSONObject() const {
    auto object = QNIgnoreItem::exportJSONObject();
    if (!object) return object;
    object->set(kPathExtensionsKey, jsonOfTexts(pathExtensions()));
    return object;
}

Result<void> QNExtensionIgnoreItemGroup::setupWithJSONObject(const JSONObject& object) {
    // A base failure is returned before the extensions are looked at, and the group's list then
    // stays as it was.
    if (auto base = QNIgnoreItem::setupWithJSONObject(object); !base.ok()) return base;
    auto extensions = textsOfJSON(object[kPathExtensionsKey]);
    if (!extensions) return JSONError::setupFailed("Invalid extension ignore item group json object " + object.dump());
    setPathExtensions(*extensions);
    return {};
}

void QNExtensionIgnoreItemGroup::setupWithProto(const QNIgnoreItem& prototype) {
    QNIgnoreItem::setupWithProto(prototype);
    if (const auto* group = dynamic_cast<const QNExtensionIgnoreItemGroup*>(&prototype)) setPathExtensions(group->pathExtensions());
}

}  // namespace quorin
