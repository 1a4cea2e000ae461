#pragma once
// UserIdentificator: the identification facts read from this machine.
//
// - machineUUID: the application-specific machine identifier (MachineIdentity.h), never the raw
//   machine id; read once, then kept (setting it replaces what is kept).
// - serialNumber: none (the hardware serial number is not read).
// - userIdentifier: Base32 (RFC 4648, padded: 32 characters) of the MD5 of
//   "<machineUUID or (null)> <login name>"; "(null)" when the login name cannot be read. Computed
//   once, then kept; setting it replaces it.
// - primaryMacAddress: none. A hardware address is a permanent identifier the user cannot reset,
//   so it is not read at all.
// - downloadSourceURLString, downloadAgentName: the install source's URL and agent
//   (KQDownloadSourceTracker), read again on every call; slow, so callers keep the answer.
// - downloadSourceURLCid: the value of the download URL's first "cid" query item when it is 1 to
//   64 characters of [A-Za-z0-9._-]; else none.
// - GACookieValue: none (no web-site cookie store is read).
// Used by one thread at a time (the caches are not locked).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationProvider.h"
#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantineEntry.h"

namespace quorin {

class UserIdentificator : public UserIdentificationProvider {
public:
    struct Sources {
        std::filesystem::path machineIdFile;
        std::function<std::optional<std::string>()> loginName;
        std::function<std::optional<KQQuarantineEntry>()> installSource;
        // /etc/machine-id, the effective user's login name, the system quarantine's tracker.
        static Sources system();
    };

    UserIdentificator() : UserIdentificator(Sources::system()) {}
    explicit UserIdentificator(Sources sources) : sources_(std::move(sources)) {}

    std::optional<std::string> machineUUID() const override;
    void setMachineUUID(std::optional<std::string> value) { machineUUID_ = std::move(value); }
    std::optional<std::string> serialNumber() const override { return serialNumber_.value_or(std::nullopt); }
    void setSerialNumber(std::optional<std::string> value) { serialNumber_ = std::move(value); }
    std::string userIdentifier() const override;
    void setUserIdentifier(std::string value) { userIdentifier_ = std::move(value); }
    std::optional<std::string> primaryMacAddress() const override { return std::nullopt; }
    std::optional<std::string> downloadSourceURLString() const override;
    virtual std::optional<std::string> downloadAgentName() const;
    std::optional<std::string> downloadSourceURLCid() const override;
    std::optional<std::string> GACookieValue() const override { return std::nullopt; }

private:
    Sources sources_;
    mutable std::optional<std::optional<std::string>> machineUUID_;
    std::optional<std::optional<std::string>> serialNumber_;
    mutable std::optional<std::string> userIdentifier_;
};

// The login name of the effective user from the user database; none when it has no entry.
std::optional<std::string> currentLoginName();
// The value of the first "cid" query item of a URL when it is a campaign identifier (1 to 64
// characters of [A-Za-z0-9._-]); none for no URL, no query, no such item or another value.
std::optional<std::string> campaignIdentifierOfURL(const std::string& urlText);
// Base32 of the MD5 of "<machine uuid or (null)> <login>".
std::string userIdentifierDigest(const std::optional<std::string>& machineUUID, const std::string& loginName);

}  // namespace quorin
