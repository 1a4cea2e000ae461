#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

#include <mutex>

namespace quorin {

namespace {

struct CustomDimensionsValues {
    std::mutex lock;
    std::optional<std::string> customBuild;
};

CustomDimensionsValues& customDimensionsValues() {
    static CustomDimensionsValues values;
    return values;
}

}  // namespace

std::optional<std::string> CustomDimensionsHolder::customBuild() {
    auto& values = customDimensionsValues();
    std::lock_guard guard(values.lock);
    return values.customBuild;
}

void CustomDimensionsHolder::setCustomBuild(std::optional<std::string> name) {
    auto& values = customDimensionsValues();
    std::lock_guard guard(values.lock);
    values.customBuild = std::move(name);
}

}  // namespace quorin
