#include "SpecificTools/Sources/Analytics/Identification/MachineIdentity.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>

#include "base/Sources/Digests.h"

namespace quorin {

namespace {

// The fixed application-specific key of the derivation. Not a secret: it only makes our identifier
// differ from every other application's; what keeps the result unlinkable to the machine is that
// the machine id is not known outside the machine. Changing it changes every user's identifier.
constexpr std::array<std::uint8_t, 16> kAnalyticsApplicationId{0x5e, 0x0b, 0x7c, 0x2a, 0x91, 0x4d, 0x4f, 0x63,
                                                              0xa8, 0x1e, 0x36, 0xd2, 0xc4, 0x77, 0x09, 0xb5};

std::optional<Bytes> readMachineId(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    // 32 digits and a newline; one more character read tells a longer file apart.
    std::string text(34, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (text.size() == 33 && text.back() == '\n') text.pop_back();
    if (text.size() != 32) return std::nullopt;
    Bytes id;
    for (std::size_t i = 0; i < 32; i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return std::nullopt;
        }
        id.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return id;
}

}  // namespace

std::optional<std::string> applicationSpecificMachineUUID(const std::filesystem::path& machineIdFile) {
    const auto machineId = readMachineId(machineIdFile);
    if (!machineId) return std::nullopt;
    Bytes mac = hmacSha256(kAnalyticsApplicationId, *machineId);
    mac.resize(16);
    mac[6] = static_cast<std::uint8_t>((mac[6] & 0x0F) | 0x40);  // version 4
    mac[8] = static_cast<std::uint8_t>((mac[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = lowerHex(mac);
    for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

}  // namespace quorin
