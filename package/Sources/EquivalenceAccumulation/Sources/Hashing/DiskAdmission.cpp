/*
 * Lets a digest start reading once its disk admits it. beginReading posts the caller's ranges on
 * the read-ahead board, waits in beginManagedAccessing, takes the posting down and then starts the
 * reads of digests still waiting on the same device. How the wait is decided is left to the
 * subclass: one admits at once, the other wraps a session of the disk access manager.
 */
#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"

#include <string>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"

namespace quorin {
namespace {

class PassThroughDiskAdmission final : public DiskAdmission {
public:
    std::unique_ptr<Session> beginManagedAccessing(const FileUrl&, std::string_view) override {
        return std::make_unique<Session>();
    }
};

class ManagedSession final : public DiskAdmission::Session {
public:
    explicit ManagedSession(std::unique_ptr<DiskAccessManager::DiskAccessingSession> session) : session_(std::move(session)) {}
    // Ties the end of the access to the session's lifetime. session_ is not null here, because
    // beginManagedAccessing returns before it would wrap a null one.
    ~ManagedSession() override { session_->endAccessing(); }

private:
    std::unique_ptr<DiskAccessManager::DiskAccessingSession> session_;
};

}  // namespace

std::unique_ptr<DiskAdmission::Session> DiskAdmission::beginReading(const FileUrl& url, std::string_view purpose,
                                                                   const fileio::ReadOnlyFile& file,
                                                                   std::span<const FileByteRange> ranges) {
    const auto device = file.identity().device;
    std::unique_ptr<Session> session;
    {
        // Taken down once admitted: the digest reads its bytes itself at once.
        const auto posting = readAhead_.post(file.descriptor(), device, ranges);
        session = beginManagedAccessing(url, purpose);
    }
    // Has to come after the block above: the caller's own posting is gone by then. A refused
    // caller starts no reads for others.
    if (session) readAhead_.startReadsOfWaiting(device);
    return session;
}

std::unique_ptr<DiskAdmission::Session> DiskAccessManagerAdmission::beginManagedAccessing(const FileUrl& url,
                                                                                          std::string_view purpose) {
    const bool enableSecureScopedAccess = url.secureAccessURL().has_value();
    auto session = manager_.beginAccessingURL(url, std::string(purpose), dispatch::QoS::utility, enableSecureScopedAccess,
                                              std::nullopt, std::nullopt);
    if (!session) return nullptr;
    return std::make_unique<ManagedSession>(std::move(session));
}

DiskAdmission& passThroughDiskAdmission() {
    static PassThroughDiskAdmission admission;
    return admission;
}

DiskAdmission& defaultDiskAdmission() {
    // One instance for all callers, so digests using the default share one board and can start
    // each other's reads.
    static DiskAccessManagerAdmission admission(DiskAccessManager::shared());
    return admission;
}

}  // namespace quorin
