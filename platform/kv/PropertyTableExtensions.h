#pragma once
// PropertyTableExtensions: keys and dependencies that a layer above a class adds to the class's
// property table without the class knowing them (the window layer gives phases and screens its
// presentation properties at start-up). Extensions are registered per class name and merged when
// that class's table is first built (PropertyTableBuilder with the class name): after the inherited
// keys, before the class's own, so
// - a subclass's table holds what was registered for its bases, through the inherited table;
// - a key the class declares itself wins over an extension of the same name, also one registered
//   for a base class;
// - dependencies add up, as they do down the class tree.
// A registration for a class whose table has been built already would not be seen: it is refused
// with an error and a line on standard error. Thread-safe.

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"
#include "platform/kv/PropertyTable.h"

namespace quorin::kv {

inline constexpr const char* kPropertyTableExtensionsErrorDomain = "Kv.PropertyTableExtensions";
enum PropertyTableExtensionsErrorCode : std::int64_t {
    kExtendedTableAlreadyBuilt = 1,  // the class's table exists already; the extension would be lost
};

class PropertyTableExtensions {
public:
    static PropertyTableExtensions& shared();

    // Adds to what the class's table will hold; refused once that table has been built.
    Result<void> registerExtension(std::string_view className, PropertyTableExtension extension);
    // What has been registered for the class, in registration order; from now on the class's table
    // counts as built.
    std::vector<PropertyTableExtension> takeForBuilding(std::string_view className);
    bool isBuilt(std::string_view className) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, PropertyTableExtension>> registered_;
    std::set<std::string, std::less<>> built_;
};

}  // namespace quorin::kv
