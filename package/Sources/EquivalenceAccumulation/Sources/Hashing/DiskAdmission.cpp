#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"

namespace quorin {
namespace {

class PassThroughDiskAdmission final : public DiskAdmission {
public:
    std::unique_ptr<Session> beginManagedAccessing(const std::filesystem::path&, std::string_view) override {
        return std::make_unique<Session>();
    }
};

}  // namespace

DiskAdmission& passThroughDiskAdmission() {
    static PassThroughDiskAdmission admission;
    return admission;
}

DiskAdmission& defaultDiskAdmission() { return passThroughDiskAdmission(); }

}  // namespace quorin
