#pragma once
// Helpers shared by the rule-set tests: the settings log, JSON text, and archive round trips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "Tools/Sources/ObjectAcceptingMissingKeyPaths.h"
#include "Tools/Sources/Value.h"
#include "platform/archive/Archive.h"

namespace rulestest {

using namespace quorin;

// Catches the settings log for one test.
struct LogRecorder {
    LogRecorder() {
        ObjectAcceptingMissingKeyPaths::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogRecorder() { ObjectAcceptingMissingKeyPaths::setLogSink(nullptr); }
    bool contains(const std::string& part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

inline Value json(std::string_view text) {
    auto parsed = Value::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : Value();
}

// Archives a storage and decodes it again as S.
template <typename S>
std::shared_ptr<const S> archiveRoundTrip(const std::shared_ptr<S>& storage) {
    registerFileModelArchiveClasses();
    auto bytes = archive::archive(storage);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : describe(bytes.error()));
    if (!bytes.ok()) return nullptr;
    archive::DecodeOptions options;
    options.allowedClasses = {S::kArchiveClassName};
    auto decoded = archive::unarchiveAs<S>(*bytes, options);
    EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : describe(decoded.error()));
    return decoded.ok() ? *decoded : nullptr;
}

// The keys the root object of an archive holds, as the wire format stores them.
inline nlohmann::json archivedKeys(const archive::CodablePtr& object) {
    registerFileModelArchiveClasses();
    auto bytes = archive::archive(object);
    EXPECT_TRUE(bytes.ok());
    if (!bytes.ok()) return {};
    auto document = nlohmann::json::from_cbor(*bytes);
    return document["$objects"][document["$top"]["$ref"].get<std::size_t>()]["$keys"];
}

}  // namespace rulestest
