#pragma once
// The facts about this machine, user and download that analytics identify the installation by.
// A fact that cannot be read is absent; nothing here reports an error.

#include <optional>
#include <string>

namespace quorin {

class UserIdentificationProvider {
public:
    virtual ~UserIdentificationProvider() = default;

    virtual std::optional<std::string> machineUUID() const = 0;
    virtual std::optional<std::string> serialNumber() const = 0;
    virtual std::string userIdentifier() const = 0;
    virtual std::optional<std::string> primaryMacAddress() const = 0;
    virtual std::optional<std::string> downloadSourceURLCid() const = 0;
    virtual std::optional<std::string> downloadSourceURLString() const = 0;
    virtual std::optional<std::string> GACookieValue() const = 0;
};

}  // namespace quorin
