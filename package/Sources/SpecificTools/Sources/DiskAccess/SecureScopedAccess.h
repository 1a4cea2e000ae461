#pragma once
// Opening and closing the security-scoped access a session holds on its file. Begins and ends are
// balanced by the disk access manager: every successful begin is ended exactly once.

#include <memory>
#include <string>

#include "base/Sources/FileUrl.h"

namespace quorin {

class SecureScopedAccess {
public:
    virtual ~SecureScopedAccess() = default;
    virtual bool beginAccessing(const FileUrl& url, const std::string& propose) = 0;
    virtual void endAccessing(const FileUrl& url, const std::string& propose) = 0;

    // The location's own balanced access (the shared URLs access controller): a location without a
    // secure access URL cannot begin.
    static std::shared_ptr<SecureScopedAccess> ofLocations();
};

}  // namespace quorin
