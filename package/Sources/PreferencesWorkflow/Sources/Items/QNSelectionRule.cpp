/*
 * Implements the parts that always and never rules share: attribute reads, the view model slot,
 * and the JSON export and setup. The two kinds differ only in their class, so the exported JSON
 * does not say which kind a rule is; whoever reads it back must already have created an object of
 * the right class.
 */
#include "PreferencesWorkflow/Sources/Items/QNSelectionRule.h"

#include "PreferencesWorkflow/Sources/Items/ItemAttributes.h"
#include "Tools/Sources/JSONError.h"
#include "Tools/Sources/JSONText.h"

namespace quorin {

bool QNSelectionRule::enabled() const { return items::boolAttribute(*this, "enabled", false); }
bool QNSelectionRule::hidden() const { return items::boolAttribute(*this, "hidden", false); }
std::int64_t QNSelectionRule::order() const { return items::integerAttribute(*this, "order"); }
std::string QNSelectionRule::path() const { return items::textAttribute(*this, "path"); }

std::any QNSelectionRule::viewModel() const {
    const auto* slot = transient("viewModel");
    return slot ? *slot : std::any();
}

Result<JSONObject> QNSelectionRule::exportJSONObject() const {
    JSONObject object;
    object.set("enabled", enabled()).set("hidden", hidden()).set("path", jsonOfText(path()));
    return object;
}

Result<void> QNSelectionRule::setupWithJSON(const Value& json) {
    auto object = JSONObject::from(json);
    if (!object) return JSONError::setupFailed("Invalid selection rule json " + json.dump());
    auto isEnabled = valueCast<bool>((*object)["enabled"]);
    auto isHidden = valueCast<bool>((*object)["hidden"]);
    auto rulePath = textOfJSON((*object)["path"]);
    // All three keys are checked before any setter runs, so a rejected rule keeps its previous
    // values. The order is not touched either way and has to be set separately.
    if (!isEnabled || !isHidden || !rulePath) return JSONError::setupFailed("Invalid selection rule json object " + object->dump());
    setEnabled(*isEnabled);
    setHidden(*isHidden);
    setPath(*rulePath);
    return {};
}

}  // namespace quorin
