#pragma once
// A machine identifier for this application that is stable across reboots, distinct per machine
// and unlinkable to the machine's own identifier: the machine id (machine-id(5)) hashed with
// HMAC-SHA256 under a fixed application-specific key, as machine-id(5) advises; the machine id
// itself never leaves this file's functions.

#include <filesystem>
#include <optional>
#include <string>

namespace quorin {

inline constexpr const char* kSystemMachineIdFile = "/etc/machine-id";

// Upper-case text in the form of a version-4 UUID ("8-4-4-4-12" hexadecimal digits), or none when
// the file is missing or does not hold 32 hexadecimal digits (and a newline).
std::optional<std::string> applicationSpecificMachineUUID(const std::filesystem::path& machineIdFile);

}  // namespace quorin
