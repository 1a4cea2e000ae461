/*
 * Passes begin and end straight to the location itself. The adapter holds no state and counts
 * nothing, so one shared instance serves every caller and balancing the calls stays with them.
 */
#include "SpecificTools/Sources/DiskAccess/SecureScopedAccess.h"

namespace quorin {
namespace {

class LocationAccess final : public SecureScopedAccess {
public:
    bool beginAccessing(const FileUrl& url, const std::string& propose) override {
        return url.beginAccessingSecurityScopedResource(propose);
    }
    void endAccessing(const FileUrl& url, const std::string& propose) override {
        url.endAccessingSecurityScopedResource(propose);
    }
};

}  // namespace

std::shared_ptr<SecureScopedAccess> SecureScopedAccess::ofLocations() {
    static const auto access = std::make_shared<LocationAccess>();
    return access;
}

}  // namespace quorin
