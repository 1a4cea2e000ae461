#include "SpecificTools/Sources/DiskAccess/SecureScopedAccess.h"

namespace quorin {
namespace {

class UnsandboxedAccess final : public SecureScopedAccess {
public:
    bool beginAccessing(const std::filesystem::path&, const std::string&) override { return true; }
    void endAccessing(const std::filesystem::path&, const std::string&) override {}
};

}  // namespace

std::shared_ptr<SecureScopedAccess> SecureScopedAccess::unsandboxed() {
    static const auto access = std::make_shared<UnsandboxedAccess>();
    return access;
}

}  // namespace quorin
