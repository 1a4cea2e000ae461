/*
 * Packs a list of selection configurations into one flat byte block tied to its archive, and
 * unpacks it again. The writer first measures the exact size, then fills the block through a
 * moving pointer. The reader checks the header against the archive before it builds anything, then
 * takes the fields in the order they were put; the two orders and widths must change together. Its
 * failure flag stays set, so several reads can share one later check.
 */
#include "FileModel/Sources/CoreData/AvailableConfigurationsFacts.h"

#include <limits>
#include <string_view>

#include "FileModel/Sources/CoreData/LittleEndianWords.h"
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"

namespace quorin {

namespace {

constexpr std::uint8_t kConfigurationsFactsLayout = 1;
// The layout byte, two 8-byte words and the 4-byte count: 1 + 8 + 8 + 4 = 21.
constexpr std::size_t kConfigurationsFactsHeaderSize = 21;
// The id's length is stored in one byte, which ends at 255.
constexpr std::size_t kLongestStrategyID = std::numeric_limits<std::uint8_t>::max();

// Reads the facts front to back; any read past the end leaves it failed.
class ConfigurationsFactsReader {
public:
    explicit ConfigurationsFactsReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    template <typename Word>
    Word word() {
        // A failed read gives 0 and does not advance. Since 0 can also be a stored value, callers
        // must consult failed() or holds().
        if (!has(sizeof(Word))) return 0;
        const auto value = loadLittleEndian<Word>(bytes_.data() + at_);
        at_ += sizeof(Word);
        return value;
    }

    // The view points into the stored bytes, so it is valid only as long as they are.
    std::string_view text(std::size_t length) {
        if (!has(length)) return {};
        std::string_view value(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return value;
    }

    // Whether `count` elements of `size` bytes each could still follow: a damaged count is refused
    // before anything is reserved for it.
    bool holds(std::uint64_t count, std::size_t size) {
        // Divides instead of multiplying, so a huge count cannot overflow: with 100 bytes left and
        // a size of 8, a count of 12 passes and 13 fails.
        if (count > (bytes_.size() - at_) / size) failed_ = true;
        return !failed_;
    }

private:
    bool has(std::size_t length) {
        // Compares with the bytes left, which cannot wrap because `at_` never passes the end. An
        // earlier failure also fails a later read that would fit.
        if (failed_ || bytes_.size() - at_ < length) failed_ = true;
        return !failed_;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

std::optional<SelectionConfigurationPtr> readFactsConfiguration(ConfigurationsFactsReader& reader) {
    const auto strategy = selectionStrategyWithID(reader.text(reader.word<std::uint8_t>()));
    const auto originalID = static_cast<std::int64_t>(reader.word<std::uint64_t>());
    const auto count = reader.word<std::uint32_t>();
    // holds() also answers false after an earlier failure, so this covers the three reads above as
    // well.
    if (!strategy || !reader.holds(count, sizeof(std::uint64_t))) return std::nullopt;
    SelectionConfiguration::IdentifierSet selectedIDs;
    for (std::uint32_t index = 0; index < count; ++index) {
        const auto identifier = static_cast<std::int64_t>(reader.word<std::uint64_t>());
        // Identifiers must rise strictly, compared as signed numbers: 3, 5, 5 and 3, 5, 4 are both
        // refused. Checking against the last one is enough because those before it already rose.
        if (!selectedIDs.empty() && identifier <= *(selectedIDs.end() - 1)) return std::nullopt;
        selectedIDs.insert(identifier);
    }
    return std::make_shared<const SelectionConfiguration>(*strategy, originalID, std::move(selectedIDs));
}

}  // namespace

std::optional<objectstore::Bytes> storedConfigurationsFacts(std::span<const SelectionConfigurationPtr> configurations,
                                                            std::span<const std::uint8_t> archivedList) {
    constexpr auto kLargestCount = std::numeric_limits<std::uint32_t>::max();
    if (configurations.size() > kLargestCount) return std::nullopt;
    std::size_t size = kConfigurationsFactsHeaderSize;
    for (const auto& configuration : configurations) {
        if (configuration->strategyID().size() > kLongestStrategyID || configuration->selectedIDs().size() > kLargestCount) {
            return std::nullopt;
        }
        // Must match what the loop below puts, as the pointer there is not checked against the
        // end. A 5-byte id with 3 identifiers takes 1 + 5 + 8 + 4 + 24 = 42 bytes.
        size += 1 + configuration->strategyID().size() + 8 + 4 + 8 * configuration->selectedIDs().size();
    }
    objectstore::Bytes stored(size);
    std::uint8_t* at = stored.data();
    // The argument's type decides how many bytes are written, which is why the calls cast: a bare
    // size() would take the width of size_t where the reader expects 1 or 4 bytes.
    const auto put = [&at](auto word) {
        storeLittleEndian(at, word);
        at += sizeof word;
    };
    put(kConfigurationsFactsLayout);
    put(static_cast<std::uint64_t>(archivedList.size()));
    put(hashOfArchive(archivedList));
    put(static_cast<std::uint32_t>(configurations.size()));
    for (const auto& configuration : configurations) {
        const auto& id = configuration->strategyID();
        put(static_cast<std::uint8_t>(id.size()));
        at = std::copy(id.begin(), id.end(), at);
        put(static_cast<std::uint64_t>(configuration->originalID()));
        put(static_cast<std::uint32_t>(configuration->selectedIDs().size()));
        for (auto identifier : configuration->selectedIDs()) put(static_cast<std::uint64_t>(identifier));
    }
    return stored;
}

std::optional<std::vector<SelectionConfigurationPtr>> readStoredConfigurationsFacts(std::span<const std::uint8_t> stored,
                                                                                    std::span<const std::uint8_t> archivedList) {
    ConfigurationsFactsReader reader(stored);
    const auto layout = reader.word<std::uint8_t>();
    const auto archiveLength = reader.word<std::uint64_t>();
    const auto archiveHash = reader.word<std::uint64_t>();
    const auto count = reader.word<std::uint32_t>();
    // Facts of other bytes describe another list: the length rules most out without hashing.
    if (reader.failed() || layout != kConfigurationsFactsLayout || archiveLength != archivedList.size() || archiveHash != hashOfArchive(archivedList)) {
        return std::nullopt;
    }
    // The smallest configuration takes 13 bytes (an empty id, no identifiers).
    if (!reader.holds(count, 13)) return std::nullopt;
    std::vector<SelectionConfigurationPtr> configurations;
    configurations.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        auto configuration = readFactsConfiguration(reader);
        if (!configuration) return std::nullopt;
        configurations.push_back(std::move(*configuration));
    }
    // Bytes left over after the last configuration make the facts unusable. A stored count of 0
    // with nothing after the header gives an empty list, which is not the same as none.
    if (reader.failed() || !reader.atEnd()) return std::nullopt;
    return configurations;
}

}  // namespace quorin
