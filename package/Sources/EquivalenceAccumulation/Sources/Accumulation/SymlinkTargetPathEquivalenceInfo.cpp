#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"

#include <unistd.h>

#include <optional>
#include <vector>

namespace quorin {

namespace {

// The whole target: a result that fills the buffer may have been cut, so the buffer grows until
// the target fits with room to spare.
std::optional<std::string> readLinkTarget(const std::filesystem::path& link) {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::shared_ptr<const SymlinkTargetPathEquivalenceInfo> SymlinkTargetPathEquivalenceInfo::makeFromLink(
    const std::filesystem::path& linkUrl, DiskAdmission& admission) {
    auto session = admission.beginManagedAccessing(linkUrl, "init(linkUrl:)");
    if (!session) return nullptr;
    auto target = readLinkTarget(linkUrl);
    session.reset();
    if (!target || target->empty()) return nullptr;
    return make(std::move(*target));
}

}  // namespace quorin
