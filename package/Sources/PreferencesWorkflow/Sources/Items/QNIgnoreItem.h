#pragma once
// The ignore list's entries: files and folders (QNNodeIgnoreItem, entity "NodeIgnoreItem") and
// groups of lower-case extensions without the dot (QNExtensionIgnoreItemGroup, entity
// "ExtensionIgnoreItemGroup"). Both share enabled, editable, hidden, order and the membership
// mode's id. Used on their context's queue only.
//
// JSON form (defaults document and export): "enabled", "editable", "hidden", "membershipMode",
// plus "path" and "forceWhitelistedPaths" for a node, "pathExtensions" for a group; "order" is
// never written. Setting up from JSON sets the shared attributes first, so an entry whose own keys
// fail keeps them (the loader deletes such an entry).
//
// A stored mode id that names no mode reads as untouchable (logged), never as transparent: a
// transparent child is counted neither way when folders are matched, so a matched folder's removal
// would take it along. The export keeps the stored text.

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ContainerMembershipMode.h"
#include "Tools/Sources/JSON.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNIgnoreItem : public objectstore::ManagedObject {
public:
    bool enabled() const;
    void setEnabled(bool enabled) { setValue("enabled", enabled); }
    bool editable() const;
    void setEditable(bool editable) { setValue("editable", editable); }
    bool hidden() const;
    void setHidden(bool hidden) { setValue("hidden", hidden); }
    std::int64_t order() const;
    void setOrder(std::int64_t order) { setValue("order", order); }
    std::string rawMembershipMode() const;
    void setRawMembershipMode(const std::string& id) { setValue("rawMembershipMode", id); }

    ContainerMembershipMode membershipModeValue() const;
    const ContainerMembershipModeBoxPtr& membershipMode() const;
    void setMembershipMode(const ContainerMembershipModeBox& box) { setRawMembershipMode(std::string(box.id())); }

    // The preferences window's view model of the entry; kept in the object's transient slot.
    std::any viewModel() const;
    void setViewModel(std::any viewModel) { setTransient("viewModel", std::move(viewModel)); }

    virtual Result<JSONObject> exportJSONObject() const;
    // Fails with JSONError::setupFailed "Invalid ignore item json " for a value that is no object.
    Result<void> setupWithJSON(const Value& json);
    // Copies the shared attributes, and the entry's own when `prototype` is of the same class.
    virtual void setupWithProto(const QNIgnoreItem& prototype);

protected:
    virtual Result<void> setupWithJSONObject(const JSONObject& object);
};

class QNNodeIgnoreItem final : public QNIgnoreItem {
public:
    static constexpr const char* className = "QNNodeIgnoreItem";

    std::string path() const;
    void setPath(const std::string& path) { setValue("path", path); }
    std::vector<std::string> forceWhitelistedPaths() const;
    void setForceWhitelistedPaths(const std::vector<std::string>& paths);

    Result<JSONObject> exportJSONObject() const override;
    void setupWithProto(const QNIgnoreItem& prototype) override;

protected:
    Result<void> setupWithJSONObject(const JSONObject& object) override;
};

class QNExtensionIgnoreItemGroup final : public QNIgnoreItem {
public:
    static constexpr const char* className = "QNExtensionIgnoreItemGroup";

    std::vector<std::string> pathExtensions() const;
    void setPathExtensions(const std::vector<std::string>& extensions);

    Result<JSONObject> exportJSONObject() const override;
    void setupWithProto(const QNIgnoreItem& prototype) override;

protected:
    Result<void> setupWithJSONObject(const JSONObject& object) override;
};

}  // namespace quorin
