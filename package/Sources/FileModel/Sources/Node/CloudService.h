#pragma once
// CloudService: the cloud-storage service an item lies in, stored in nodes by its raw value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class CloudService {
public:
    enum Case : std::uint8_t { dropbox, iCloudDrive, googleDrive, oneDrive };

    constexpr CloudService(Case value) noexcept : case_(value) {}
    constexpr operator Case() const noexcept { return case_; }

    // "Dropbox", "ICloudDrive", "GoogleDrive", "OneDrive".
    std::string_view rawValue() const;
    // Exactly one of the four raw values, case included; none for any other text.
    static std::optional<CloudService> fromRawValue(std::string_view rawValue);

    // The name to show: the file model's text for "Dropbox", "iCloud Drive", "Google Drive" or
    // "OneDrive" (not for the raw value).
    std::string title() const;

private:
    Case case_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::CloudService> {
    std::size_t operator()(quorin::CloudService service) const noexcept {
        return std::hash<std::string_view>()(service.rawValue());
    }
};
