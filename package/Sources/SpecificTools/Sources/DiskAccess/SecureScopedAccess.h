#pragma once
// Opening and closing the security-scoped access a session holds on its file. Begins and ends are
// balanced by the disk access manager: every successful begin is ended exactly once.

#include <filesystem>
#include <memory>
#include <string>

namespace quorin {

class SecureScopedAccess {
public:
    virtual ~SecureScopedAccess() = default;
    virtual bool beginAccessing(const std::filesystem::path& url, const std::string& propose) = 0;
    virtual void endAccessing(const std::filesystem::path& url, const std::string& propose) = 0;

    // Linux has no sandbox to open: every begin succeeds and nothing is held.
    static std::shared_ptr<SecureScopedAccess> unsandboxed();
};

}  // namespace quorin
