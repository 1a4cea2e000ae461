/*
 * Converts a list of file locations to archive bytes and back through ArchivedURLSet, a wrapper
 * made only for the conversion. Repeats are dropped in both directions. Input of the wrong type, a
 * failed archive and a malformed entry all come out as an empty value, so the caller cannot tell
 * them apart. Stored bytes decode only once registerArchiveClass has added the wrapper to the
 * registry used for decoding.
 */
#include "FileModel/Sources/CoreData/FileURLSetTransformer.h"

#include <algorithm>

#include "base/Sources/SystemLog.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

constexpr const char* kURLsKey = "urls";
constexpr const char* kPathKey = "path";
constexpr const char* kIsDirectoryKey = "isDirectory";

// Keeps the first of equal locations in order: a, b, a gives a, b. Each one is compared with those
// kept so far, so the cost grows with the square of the count.
std::vector<FileUrl> uniqued(const std::vector<FileUrl>& urls) {
    std::vector<FileUrl> unique;
    for (const auto& url : urls) {
        if (std::find(unique.begin(), unique.end(), url) == unique.end()) unique.push_back(url);
    }
    return unique;
}

class ArchivedURLSet final : public archive::Codable {
public:
    explicit ArchivedURLSet(std::vector<FileUrl> urls) : urls_(std::move(urls)) {}
    const std::vector<FileUrl>& urls() const { return urls_; }

    std::string archiveClassName() const override { return FileURLSetTransformer::kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        archive::ItemArray entries;
        for (const auto& url : urls_) {
            const std::string& native = url.native();
            archive::ItemDictionary entry;
            entry[kPathKey] = archive::Item(archive::Bytes(native.begin(), native.end()));
            entry[kIsDirectoryKey] = archive::Item(url.hasDirectoryPath());
            entries.emplace_back(std::move(entry));
        }
        encoder.encodeItem(kURLsKey, archive::Item(std::move(entries)));
        return {};
    }
    static Result<std::shared_ptr<ArchivedURLSet>> decode(archive::Decoder& decoder) {
        auto item = decoder.decodeItem(kURLsKey, {});
        if (!item.ok()) return item.error();
        auto malformed = [] { return archive::archiveError(archive::kTypeMismatch, "A location set entry is malformed"); };
        // A missing item and one that is not an array are both malformed. An empty set still
        // passes, because encode writes an empty array for it.
        const auto* entries = *item ? (*item)->get<archive::ItemArray>() : nullptr;
        if (!entries) return malformed();
        std::vector<FileUrl> urls;
        // One bad entry fails the whole set, so a shortened list is never returned as if it were
        // complete.
        for (const auto& element : *entries) {
            const auto* entry = element.get<archive::ItemDictionary>();
            if (!entry) return malformed();
            auto path = entry->find(kPathKey);
            auto isDirectory = entry->find(kIsDirectoryKey);
            if (path == entry->end() || isDirectory == entry->end()) return malformed();
            const auto* bytes = path->second.get<archive::Bytes>();
            const auto* flag = isDirectory->second.get<bool>();
            // `flag` is a pointer: the test asks whether a bool is stored, not whether it is true,
            // so plain files pass.
            if (!bytes || bytes->empty() || !flag) return malformed();
            urls.emplace_back(std::filesystem::path(std::string(bytes->begin(), bytes->end())), *flag);
        }
        return std::make_shared<ArchivedURLSet>(uniqued(urls));
    }

private:
    std::vector<FileUrl> urls_;
};

}  // namespace

kv::AnyValue FileURLSetTransformer::transformedValue(const kv::AnyValue& value) const {
    const auto* urls = value.get<std::vector<FileUrl>>();
    // Only a value of another type gives none here; an empty list is archived as a set without
    // entries.
    if (!urls) return {};
    auto bytes = archive::archive(std::make_shared<ArchivedURLSet>(uniqued(*urls)));
    if (!bytes.ok()) {
        systemLog("A location set does not archive: %s", describe(bytes.error()).c_str());
        return {};
    }
    return std::move(*bytes);
}

kv::AnyValue FileURLSetTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    const auto* bytes = value.get<archive::Bytes>();
    // Absent or empty bytes mean no stored set and are not logged, unlike bytes that fail to
    // decode.
    if (!bytes || bytes->empty()) return {};
    archive::DecodeOptions options;
    options.allowedClasses = {kArchiveClassName};
    auto set = archive::unarchiveAs<ArchivedURLSet>(*bytes, options);
    if (!set.ok() || !*set) {
        if (!set.ok()) systemLog("A stored location set does not decode: %s", describe(set.error()).c_str());
        return {};
    }
    return (*set)->urls();
}

void FileURLSetTransformer::registerArchiveClass(archive::ClassRegistry& registry) {
    // The name has to equal what archiveClassName() writes, or stored sets would not find their
    // decoder.
    registry.add<ArchivedURLSet>(kArchiveClassName);
}

}  // namespace quorin
