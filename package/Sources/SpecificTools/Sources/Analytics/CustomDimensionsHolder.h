#pragma once
// CustomDimensionsHolder: the process-wide values that analytics hits and links describe the
// installation with. Here: the custom build's name, which links carry as "v" when there is one.
// Safe from any thread.

#include <optional>
#include <string>

namespace quorin {

class CustomDimensionsHolder {
public:
    CustomDimensionsHolder() = delete;

    // None in an ordinary build.
    static std::optional<std::string> customBuild();
    static void setCustomBuild(std::optional<std::string> name);
};

}  // namespace quorin
