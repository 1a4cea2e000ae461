#pragma once
// Location rules: copies under `path` (an abbreviated path) are always selected
// (QNAlwaysSelectionRule, entity "AlwaysSelectionRule") or never selected (QNNeverSelectionRule,
// entity "NeverSelectionRule"). JSON form: "enabled", "hidden", "path"; "order" is never written.

#include <any>
#include <cstdint>
#include <string>

#include "Tools/Sources/JSON.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNSelectionRule : public objectstore::ManagedObject {
public:
    enum class Kind { always, never };

    virtual Kind kind() const = 0;
    bool enabled() const;
    void setEnabled(bool enabled) { setValue("enabled", enabled); }
    bool hidden() const;
    void setHidden(bool hidden) { setValue("hidden", hidden); }
    std::int64_t order() const;
    void setOrder(std::int64_t order) { setValue("order", order); }
    std::string path() const;
    void setPath(const std::string& path) { setValue("path", path); }

    // The preferences window's view model; dropped when the object turns into a fault.
    std::any viewModel() const;
    void setViewModel(std::any viewModel) { setTransient("viewModel", std::move(viewModel)); }

    Result<JSONObject> exportJSONObject() const;
    // Fails with JSONError::setupFailed "Invalid selection rule json " for a value that is no
    // object, "Invalid selection rule json object " when a key is missing or of another type.
    Result<void> setupWithJSON(const Value& json);
};

class QNAlwaysSelectionRule final : public QNSelectionRule {
public:
    static constexpr const char* className = "QNAlwaysSelectionRule";
    Kind kind() const override { return Kind::always; }
};

class QNNeverSelectionRule final : public QNSelectionRule {
public:
    static constexpr const char* className = "QNNeverSelectionRule";
    Kind kind() const override { return Kind::never; }
};

}  // namespace quorin
