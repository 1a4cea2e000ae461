#pragma once
// Writes one archive straight to CBOR. Internal to the archive layer.
//
// Each object's keys are written, as its encoder sends them, into a scratch buffer of its nesting
// level; when the object is done its entries are sorted by key (the last write of a key wins) and its
// finished map is appended to one buffer of bodies. Bodies finish in the order objects end, which is
// not their order in the object table, and a conditional reference is known only once everything is
// stored: so each body keeps patch points where those references go, and the document is put
// together at the end, bodies in table order with the patches filled in.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveWriter {
public:
    explicit ArchiveWriter(const EncodeOptions& options) : options_(options) {}
    ~ArchiveWriter() { giveBackTables(std::move(tables_)); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    Result<Bytes> write(const CodablePtr& root);

    // Starts the value of `key` in the object at nesting `level` (an earlier value of the key is
    // dropped) and returns the buffer the value is to be appended to.
    Bytes& beginValue(std::size_t level, std::string_view key);
    // The value of `key` becomes, at the end, a reference to `object` if the archive stored it by
    // then, else nil.
    void setConditional(std::size_t level, std::string_view key, const CodablePtr& object);
    // Appends an item's wire value; records a failure (and appends nil) when it cannot be written.
    void appendItem(Bytes& out, const Item& item);
    void appendObject(Bytes& out, const CodablePtr& object);
    void appendJSON(Bytes& out, const nlohmann::ordered_json& value);

    void fail(Error error);
    bool hasFailed() const { return failure_.has_value(); }

private:
    static constexpr std::size_t kNoConditional = SIZE_MAX;

    struct Entry {
        std::size_t start;  // the key's CBOR text, then the value
        std::size_t end;    // set when the object is done
        std::size_t keyStart;
        std::size_t keyLength;
        std::size_t conditional;  // index into conditionals_, or kNoConditional
    };
    // The keys of the object being encoded at one nesting level; kept for the next object there.
    struct Level {
        Bytes scratch;
        std::vector<Entry> entries;
    };
    struct Patch {
        std::size_t position;  // in bodies_
        std::size_t conditional;
    };
    struct Body {
        std::size_t start = 0, end = 0;
        std::size_t firstPatch = 0, endPatch = 0;
    };

    Entry& beginEntry(std::size_t level, std::string_view key);
    void finishBody(std::size_t level, std::size_t index, std::string_view className);
    // The reference to the conditional's object if it was stored, else nil.
    void appendResolved(Bytes& out, std::size_t conditional) const;
    Bytes assemble(const Bytes& top) const;

    // The tables of one archive. Most archives are small and written by the hundred thousand, where
    // growing fresh tables each time cost more than writing: finished tables are kept per thread for
    // the next archive, emptied (objects released), unless they grew large.
    struct Tables {
        std::deque<Level> levels;  // a deque: a level's buffer stays put while deeper levels are added
        std::unordered_map<const Codable*, std::size_t> indexOf;
        std::vector<CodablePtr> stored;  // by index; held, so no address in indexOf is reused meanwhile
        std::vector<bool> inProgress;    // by index
        std::vector<CodablePtr> conditionals;  // held for the same reason
        Bytes bodies;
        std::vector<Body> bodyOf;  // by index
        std::vector<Patch> patches;

        void clear();
        bool isWorthKeeping() const;
    };
    static std::vector<std::unique_ptr<Tables>>& spareTablesOfThisThread();
    static std::unique_ptr<Tables> takeSpareTables();
    static void giveBackTables(std::unique_ptr<Tables> tables);

    const EncodeOptions& options_;
    std::unique_ptr<Tables> tables_ = takeSpareTables();
    std::size_t depth_ = 0;
    std::optional<Error> failure_;
};

}  // namespace quorin::archive
