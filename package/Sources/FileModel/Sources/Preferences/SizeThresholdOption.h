#pragma once
// The smallest size of the files a scan takes part with: a fixed byte count (0: every file) or
// automatic, where the scan works the threshold out from what it finds. SizeThresholdOptionBox
// holds an option as an immutable object for settings, menus and bindings.
//
// JSON: {"kind": "automatic"} or {"kind": "size", "size": <bytes>}. The byte count must be a JSON
// integer that fits 64 bits: 1e30 or 5000.0 is refused, never converted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tools/Sources/JSON.h"
#include "platform/kv/Object.h"

namespace quorin {

class SizeThresholdOption {
public:
    static constexpr std::string_view jsonTypeName = "SizeThresholdOption";

    static SizeThresholdOption automatic() { return SizeThresholdOption(true, 0); }
    static SizeThresholdOption makeSize(std::int64_t bytes) { return SizeThresholdOption(false, bytes); }

    bool isAutomatic() const { return isAutomatic_; }
    // The byte count; 0 for automatic.
    std::int64_t size() const { return size_; }

    // "Pick Automatically", "All Files" (both localised) or the byte count as file sizes are shown.
    std::string description() const;
    // "auto", "all files", or whole decimal units: "999", "1 kilo", "5 mega", "50 mega", "2 giga"
    // (truncated); from 10^12 on, whole terabytes: "3 tera".
    std::string accessibilityIdentifier() const;
    // "Automatic", "None", "1 KB", "5 KB", "1 MB", "5 MB", "50 MB", "200 MB"; "Unknown" otherwise.
    std::string analyticsIdentifier() const;

    // Automatic, all files, 1 KB, 5 KB, 1 MB, 5 MB, 50 MB, 200 MB.
    static const std::vector<SizeThresholdOption>& optionsAvailableToUser();

    Result<JSONObject> exportJSONObject() const;
    // An unknown kind fails with importFailed "Unable to import SizeThresholdOption of kind <kind>".
    static Result<SizeThresholdOption> importJSONObject(const JSONObject& object);

    // Automatic never equals a size, not even 0.
    friend bool operator==(const SizeThresholdOption&, const SizeThresholdOption&) = default;
    std::size_t hash() const { return isAutomatic_ ? 0xFFFF : static_cast<std::size_t>(size_); }

private:
    SizeThresholdOption(bool isAutomatic, std::int64_t size) : isAutomatic_(isAutomatic), size_(size) {}

    bool isAutomatic_;
    std::int64_t size_;
};

class SizeThresholdOptionBox;
using SizeThresholdOptionBoxPtr = std::shared_ptr<SizeThresholdOptionBox>;

// Immutable; "size", "isAutomatic" and "description" are readable by key.
class SizeThresholdOptionBox final : public kv::Object {
public:
    static constexpr const char* kClassName = "FileModel.SizeThresholdOptionBox";
    static constexpr std::string_view jsonTypeName = "SizeThresholdOptionBox";

    explicit SizeThresholdOptionBox(SizeThresholdOption boxed) : boxed_(boxed) {}

    // The shared automatic box, made once; the default box is the same object.
    static const SizeThresholdOptionBoxPtr& automaticBox();
    static const SizeThresholdOptionBoxPtr& defaultBox() { return automaticBox(); }
    // Boxes of optionsAvailableToUser, made once.
    static const std::vector<SizeThresholdOptionBoxPtr>& optionsAvailableToUserBox();
    static SizeThresholdOptionBoxPtr makeSizeBox(std::int64_t size);

    const SizeThresholdOption& boxed() const { return boxed_; }
    std::int64_t size() const { return boxed_.size(); }
    bool isAutomatic() const { return boxed_.isAutomatic(); }
    std::string description() const override { return boxed_.description(); }
    std::size_t hash() const { return boxed_.hash(); }
    friend bool operator==(const SizeThresholdOptionBox& a, const SizeThresholdOptionBox& b) { return a.boxed_ == b.boxed_; }

    const kv::PropertyTable& propertyTable() const override;

    Result<Value> exportJSON() const;
    // Never fails: JSON that is no option gives the automatic box, and the reason is logged.
    static SizeThresholdOptionBoxPtr importJSON(const Value& json);

private:
    SizeThresholdOption boxed_;
};

template <>
struct JSONCoding<SizeThresholdOptionBoxPtr> {
    static Result<Value> exportJSON(const SizeThresholdOptionBoxPtr& box);
    static Result<SizeThresholdOptionBoxPtr> importJSON(const Value& json) { return SizeThresholdOptionBox::importJSON(json); }
};

}  // namespace quorin
