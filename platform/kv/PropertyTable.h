#pragma once
// PropertyTable: the keys a class offers to key-value access, built once per class. A subclass's
// table starts from its superclass's: inherited properties keep their place, and dependent keys add
// up down the class tree (a subclass may make an inherited key depend on more keys).
//
//   static const kv::PropertyTable& table() {
//       static const auto t = kv::PropertyTableBuilder<Employee>(&Person::table())
//           .stored("salary", &Employee::salary_)
//           .dependent("summary", {"name", "salary"})
//           .dependent("teamName", {"team.name"})   // through links: see below
//           .build();
//
// A dependency named by a dotted key path ("team.name") follows the objects along the path: while
// the dependent key is observed, a change of any link of the path or of its last key is a change of
// the dependent key. While nobody observes the dependent key nothing is registered for the path. A
// link whose value is not a kv object ends the path there.
//       return t;
//   }

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"

namespace quorin::kv {

class Object;

struct PropertyInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<AnyValue(const Object&)> get;
    std::function<Result<void>(Object&, const AnyValue&)> set;  // empty: read-only
};

class PropertyTable {
public:
    PropertyTable() = default;

    const PropertyInfo* find(std::string_view key) const;
    // Property names in declaration order, inherited ones first.
    const std::vector<std::string>& keys() const { return order_; }
    // Keys whose value depends on `key`, directly or through other dependent keys, in the order
    // they were declared.
    const std::vector<std::string>& keysAffectedBy(std::string_view key) const;
    // The dotted key paths whose changes are changes of `key`: its own and those of the keys it
    // depends on, directly or through other dependent keys, each once.
    std::vector<std::string> keyPathsAffecting(std::string_view key) const;

private:
    template <typename C>
    friend class PropertyTableBuilder;
    void add(PropertyInfo info);
    void addDependency(const std::string& key, const std::vector<std::string>& onKeys);
    void closeDependencies();

    std::map<std::string, PropertyInfo, std::less<>> properties_;
    std::vector<std::string> order_;
    std::vector<std::pair<std::string, std::vector<std::string>>> dependencies_;  // key → keys it depends on
    std::vector<std::pair<std::string, std::string>> pathDependencies_;           // key → a key path it depends on
    std::map<std::string, std::vector<std::string>, std::less<>> affected_;     // key → keys depending on it
};

// Keys and dependencies added to a class's table from outside the class (PropertyTableExtensions.h).
struct PropertyTableExtension {
    std::vector<PropertyInfo> properties;
    // Key → the keys and key paths it depends on.
    std::vector<std::pair<std::string, std::vector<std::string>>> dependencies;

    // A read-only key of objects of class C (or of a subclass of it).
    template <typename C, typename T, typename Getter>
    PropertyTableExtension& computed(std::string name, Getter getter) {
        PropertyInfo info;
        info.name = name;
        info.type = typeid(T);
        info.get = [getter = std::move(getter)](const Object& o) { return AnyValue(T(getter(static_cast<const C&>(o)))); };
        properties.push_back(std::move(info));
        return *this;
    }
    PropertyTableExtension& dependent(std::string key, std::vector<std::string> onKeys) {
        dependencies.emplace_back(std::move(key), std::move(onKeys));
        return *this;
    }
};

// The extensions registered for the class; its table counts as built from then on.
std::vector<PropertyTableExtension> takeExtensionsForBuilding(std::string_view className);

namespace detail {

enum class Conversion { ok, nil, mismatch };

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Element = T;
};

// Reads a value of type T from v. Types that can be empty (optional, shared_ptr, AnyValue) take
// none; any other type reports `nil` for it so the object can decide (setNilValueForKey).
template <typename T>
Conversion fromAny(const AnyValue& v, T& out) {
    if constexpr (std::is_same_v<T, AnyValue>) {
        out = v;
        return Conversion::ok;
    } else if constexpr (IsOptional<T>::value) {
        if (v.isNone()) {
            out.reset();
            return Conversion::ok;
        }
        auto converted = v.as<typename IsOptional<T>::Element>();
        if (!converted) return Conversion::mismatch;
        out = std::move(*converted);
        return Conversion::ok;
    } else if constexpr (IsSharedPtr<T>::value) {
        if (v.isNone()) {
            out.reset();
            return Conversion::ok;
        }
        auto converted = v.as<T>();
        if (!converted) return Conversion::mismatch;
        out = std::move(*converted);
        return Conversion::ok;
    } else {
        if (v.isNone()) return Conversion::nil;
        auto converted = v.as<T>();
        if (!converted) return Conversion::mismatch;
        out = std::move(*converted);
        return Conversion::ok;
    }
}

// Stores a converted value (wrapped in will/did notices when `notify`), hands none to the object's
// setNilValueForKey, and reports a value of the wrong type.
Result<void> applyConversion(Object& object, const std::string& key, const AnyValue& value, Conversion conversion,
                             const std::function<void()>& store, bool notify);

}  // namespace detail

template <typename C>
class PropertyTableBuilder {
public:
    explicit PropertyTableBuilder(const PropertyTable* inherited = nullptr) {
        if (inherited) table_ = *inherited;
    }
    // The same, followed by the extensions registered for `className` (PropertyTableExtensions.h);
    // the keys the class declares afterwards win over them.
    PropertyTableBuilder(const PropertyTable* inherited, std::string_view className) : PropertyTableBuilder(inherited) {
        for (auto& extension : takeExtensionsForBuilding(className)) {
            for (auto& property : extension.properties) table_.add(std::move(property));
            for (auto& [key, onKeys] : extension.dependencies) table_.addDependency(key, onKeys);
        }
    }

    // A data member read and written through the table; a write by key sends will/did notices.
    template <typename T, typename B>
        requires std::is_base_of_v<B, C>
    PropertyTableBuilder& stored(std::string name, T B::*member) {
        PropertyInfo info;
        info.name = name;
        info.type = typeid(T);
        info.get = [member](const Object& o) { return AnyValue(static_cast<const C&>(o).*member); };
        info.set = [member, name](Object& o, const AnyValue& v) -> Result<void> {
            T converted{};
            auto conversion = detail::fromAny<T>(v, converted);
            return detail::applyConversion(o, name, v, conversion, [&] {
                static_cast<C&>(o).*member = std::move(converted);
            }, true);
        };
        table_.add(std::move(info));
        return *this;
    }

    // A property with its own accessors. The setter is the class's public setter and sends its own
    // notices (usually through Object::assign); without a setter the property is read-only.
    template <typename T>
    PropertyTableBuilder& computed(std::string name, std::function<T(const C&)> getter,
                                   std::function<void(C&, T)> setter = nullptr) {
        PropertyInfo info;
        info.name = name;
        info.type = typeid(T);
        info.get = [getter](const Object& o) { return AnyValue(getter(static_cast<const C&>(o))); };
        if (setter) {
            info.set = [setter, name](Object& o, const AnyValue& v) -> Result<void> {
                T converted{};
                auto conversion = detail::fromAny<T>(v, converted);
                return detail::applyConversion(o, name, v, conversion, [&] {
                    setter(static_cast<C&>(o), std::move(converted));
                }, false);
            };
        }
        table_.add(std::move(info));
        return *this;
    }

    // A change of any key in `onKeys` is also a change of `key`; an entry with dots is a key path
    // followed through its links (see above).
    PropertyTableBuilder& dependent(std::string key, std::vector<std::string> onKeys) {
        table_.addDependency(key, onKeys);
        return *this;
    }

    PropertyTable build() {
        table_.closeDependencies();
        return std::move(table_);
    }

private:
    PropertyTable table_;
};

}  // namespace quorin::kv
