#pragma once
// Helpers shared by the file model's tests: archiving round trips and store fixtures.

#include <gtest/gtest.h>

#include <memory>

#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Encoder.h"
#include "platform/fileio/tests/TempDir.h"

namespace filemodeltest {

using quorin::testing::TempDir;

// A scan location at `path` with placeholder bookmark data.
inline quorin::ScanLocationPtr location(const std::string& path) {
    return std::make_shared<const quorin::ScanLocation>(quorin::FileUrl(path, true), quorin::archive::Bytes{1}, path);
}

inline void registerClasses() {
    quorin::registerFileModelArchiveClasses();
}

template <typename T>
quorin::Result<std::shared_ptr<const T>> roundTrip(const quorin::archive::CodablePtr& object) {
    registerClasses();
    auto bytes = quorin::archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    quorin::archive::DecodeOptions options;
    options.allowedClasses = {T::kArchiveClassName};
    return quorin::archive::unarchiveAs<T>(*bytes, options);
}

// An archived object of any class name written by a test: its keys come from `write`.
class HandWritten final : public quorin::archive::Codable {
public:
    using Writer = std::function<void(quorin::archive::Encoder&)>;
    HandWritten(std::string className, Writer write) : className_(std::move(className)), write_(std::move(write)) {}
    std::string archiveClassName() const override { return className_; }
    quorin::Result<void> encode(quorin::archive::Encoder& encoder) const override {
        write_(encoder);
        return {};
    }

private:
    std::string className_;
    Writer write_;
};

}  // namespace filemodeltest
