#pragma once
// What the statistics tests share: a store with a distinct value in every member, files written
// with any record (another class name, values of the wrong kind), and reading a file's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "StatisticianStore/Sources/StatisticianStore.h"
#include "StatisticianStore/Sources/StatisticsFile.h"
#include "platform/archive/Encoder.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace statisticstest {

using namespace quorin;

// Every integer different, flags alternating, a set of two.
inline StatisticianStorePtr distinctStore() {
    auto store = StatisticianStore::make();
    std::int64_t next = 1;
    bool flag = true;
    for (const auto& key : StatisticianStore::table().keys()) {
        const auto* info = StatisticianStore::table().find(key);
        if (key == StatisticianStore::kFoundSizeKey || key == StatisticianStore::kCheatingAchievementIdentifiersKey) continue;
        if (info->type == typeid(std::int64_t)) {
            EXPECT_TRUE(store->setValueForKey(key, next * 1000 + 7).ok());
            ++next;
        } else {
            EXPECT_TRUE(store->setValueForKey(key, flag).ok());
            flag = !flag;
        }
    }
    store->setCheatingAchievementIdentifiers(StatisticianStore::IdentifierSet{"explorer", "\xc3\xbc" "ber"});
    return store;
}

// A record of any class with any values, for files no store would write.
class RawRecord final : public archive::Codable {
public:
    RawRecord(std::string className, std::vector<std::pair<std::string, archive::Item>> values)
        : className_(std::move(className)), values_(std::move(values)) {}
    std::string archiveClassName() const override { return className_; }
    Result<void> encode(archive::Encoder& encoder) const override {
        for (const auto& [key, item] : values_) encoder.encodeItem(key, item);
        return {};
    }

private:
    std::string className_;
    std::vector<std::pair<std::string, archive::Item>> values_;
};

// The bytes of a statistics file whose root holds `record` (of whatever class) under "statistics".
inline archive::Bytes fileHolding(archive::CodablePtr record, const std::string& rootClass = StatisticsFile::kRootClassName,
                                  const std::string& rootKey = StatisticsFile::kRootKey) {
    auto bytes = archive::archive(std::make_shared<RawRecord>(rootClass, std::vector<std::pair<std::string, archive::Item>>{
                                                                             {rootKey, archive::Item(std::move(record))}}));
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : archive::Bytes{};
}

// A store record with the given values, under the store's class name unless told.
inline archive::Bytes fileWithValues(std::vector<std::pair<std::string, archive::Item>> values,
                                     const std::string& className = StatisticianStore::kArchiveClassName) {
    return fileHolding(std::make_shared<RawRecord>(className, std::move(values)));
}

inline archive::Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return archive::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& file, const archive::Bytes& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

// The number of the rename among the system calls of one write of a statistics file (1 is the
// first), found by a write into `folder` that leaves nothing behind; 0 when there is none.
inline long renameCallOfAWrite(const std::filesystem::path& folder) {
    const auto probe = folder / "rename-probe";
    auto counting = std::make_shared<fs::testing::FaultySystemCalls>();
    const bool written = StatisticsFile::write(probe, archive::Bytes{1, 2, 3}, counting).ok();
    std::filesystem::remove(probe);
    const auto& trace = counting->trace();
    const auto rename = std::find(trace.begin(), trace.end(), "renameat2");
    if (!written || rename == trace.end()) return 0;
    return static_cast<long>(rename - trace.begin()) + 1;
}

}  // namespace statisticstest
