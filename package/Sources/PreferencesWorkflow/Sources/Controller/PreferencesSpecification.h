#pragma once
// What the preferences controller and its managers work with: the restored storage, the data source
// its changes are written to, the defaults document and the path resolver of the ignore list and
// the selection rules.

#include <memory>

#include "PreferencesWorkflow/Sources/Storage/PreferencesStorage.h"
#include "Tools/Sources/TZURLResolver.h"
#include "Tools/Sources/Value.h"

namespace quorin {

struct PreferencesSpecification {
    std::shared_ptr<PreferencesStorage> storage;
    std::shared_ptr<PreferencesDataSource> dataSource;
    Value defaultValuesInfo;
    std::shared_ptr<const TZURLResolver> resolver;
};

}  // namespace quorin
