/*
 * Writes an object graph as a keyed archive in which each distinct object is stored once and
 * referred to by its table index. appendObject assigns the index and lets the object encode its
 * keys into a scratch buffer for its nesting level; finishBody then sorts those keys and copies
 * them to a common body buffer. Conditional references stay open as patches, because only the
 * finished graph tells whether their target was stored, and assemble fills them in while joining
 * envelope and bodies. Errors do not stop the walk: the first one is remembered and returned in
 * place of the bytes. Working tables are reused by later writers on the same thread.
 */
#include "platform/archive/ArchiveWriter.h"

#include <algorithm>

#include "platform/archive/CborOutput.h"
#include "platform/archive/Encoder.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

// The index is the object's position in the object table, which is what ArchiveReader::objectAt
// looks up.
void appendArchiveReference(Bytes& out, std::size_t index) {
    cbor::appendHead(out, cbor::kMap, 1);
    cbor::appendText(out, wire::kRefKey);
    cbor::appendUnsigned(out, index);
}

// A JSON value whose kinds were checked (isPureJSON), with the members of every object sorted by
// name as the wire format keeps them.
void appendWireJSON(Bytes& out, const nlohmann::ordered_json& value) {
    using Kind = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Kind::boolean:
            cbor::appendBool(out, value.get<bool>());
            return;
        case Kind::number_integer:
            cbor::appendSigned(out, value.get<std::int64_t>());
            return;
        case Kind::number_unsigned:
            cbor::appendUnsigned(out, value.get<std::uint64_t>());
            return;
        case Kind::number_float:
            cbor::appendDouble(out, value.get<double>());
            return;
        case Kind::string:
            cbor::appendText(out, value.get_ref<const std::string&>());
            return;
        case Kind::array:
            cbor::appendHead(out, cbor::kArray, value.size());
            for (const auto& element : value) appendWireJSON(out, element);
            return;
        case Kind::object: {
            using Member = nlohmann::ordered_json::object_t::value_type;
            // Sorts pointers so that no member is copied. An ordered_json object keeps insertion
            // order, so {"b":1,"a":2} would otherwise be written with b first.
            std::vector<const Member*> members;
            members.reserve(value.size());
            for (const auto& member : value.get_ref<const nlohmann::ordered_json::object_t&>()) members.push_back(&member);
            std::sort(members.begin(), members.end(), [](const Member* a, const Member* b) { return a->first < b->first; });
            cbor::appendHead(out, cbor::kMap, members.size());
            for (const Member* member : members) {
                cbor::appendText(out, member->first);
                appendWireJSON(out, member->second);
            }
            return;
        }
        default:  // null; binary and discarded values were refused before
            cbor::appendNull(out);
            return;
    }
}

}  // namespace

Error archiveError(ArchiveErrorCode code, const std::string& message) { return Error(kArchiveErrorDomain, code, message); }

// Looks through the whole value, so one binary leaf in a nested array makes it all impure. Empty
// arrays and objects pass.
bool isPureJSON(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::binary:
        case nlohmann::ordered_json::value_t::discarded:
            return false;
        case nlohmann::ordered_json::value_t::array:
        case nlohmann::ordered_json::value_t::object:
            for (const auto& element : value) {
                if (!isPureJSON(element)) return false;
            }
            return true;
        default:
            return true;
    }
}

// Empties the contents but keeps the levels and their buffers, since reusing that memory is the
// point of keeping tables. Clearing `stored` and `conditionals` also lets go of the archived
// objects, which spare tables would otherwise hold on to.
void ArchiveWriter::Tables::clear() {
    for (Level& level : levels) {
        level.scratch.clear();
        level.entries.clear();
    }
    indexOf.clear();
    stored.clear();
    inProgress.clear();
    conditionals.clear();
    bodies.clear();
    bodyOf.clear();
    patches.clear();
}

// Keeps one unusually large archive from pinning its memory to the thread. Capacities are measured
// because clear() leaves them as they were: an archive that nested 17 objects deep has 17 levels
// and is dropped, while 16 levels with scratch buffers of exactly 256 KiB still pass.
bool ArchiveWriter::Tables::isWorthKeeping() const {
    constexpr std::size_t kLargestKeptBytes = 256 * 1024;
    if (bodies.capacity() > kLargestKeptBytes || levels.size() > 16 || indexOf.bucket_count() > 4096) return false;
    return std::all_of(levels.begin(), levels.end(), [](const Level& level) { return level.scratch.capacity() <= kLargestKeptBytes; });
}

namespace {

// At most a few: an encoder may archive something else while its own archive is being written.
constexpr std::size_t kSpareArchiveWriterTables = 4;

}  // namespace

std::vector<std::unique_ptr<ArchiveWriter::Tables>>& ArchiveWriter::spareTablesOfThisThread() {
    // One list per thread, so taking and giving back need no lock.
    thread_local std::vector<std::unique_ptr<Tables>> spares;
    return spares;
}

std::unique_ptr<ArchiveWriter::Tables> ArchiveWriter::takeSpareTables() {
    auto& spares = spareTablesOfThisThread();
    if (spares.empty()) return std::make_unique<Tables>();
    // The tables leave the list while in use, so a writer started from inside an encoder gets a
    // different set.
    std::unique_ptr<Tables> tables = std::move(spares.back());
    spares.pop_back();
    return tables;
}

void ArchiveWriter::giveBackTables(std::unique_ptr<Tables> tables) {
    if (!tables) return;
    // Cleared before being shelved, because takeSpareTables hands tables out without clearing
    // them.
    tables->clear();
    auto& spares = spareTablesOfThisThread();
    if (tables->isWorthKeeping() && spares.size() < kSpareArchiveWriterTables) spares.push_back(std::move(tables));
}

// Only the first error is kept. Later ones may be mere consequences, such as an outer object
// failing because an inner one did.
void ArchiveWriter::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
}

// The whole graph must be walked before assemble runs, since a conditional reference may point to
// an object stored later. A null root gives a null top value and an empty object table.
Result<Bytes> ArchiveWriter::write(const CodablePtr& root) {
    Bytes top;
    appendObject(top, root);
    if (failure_) return *failure_;
    return assemble(top);
}

void ArchiveWriter::appendObject(Bytes& out, const CodablePtr& given) {
    // Substitution comes before the lookup, so identity is that of the replacement. If the hook
    // returns a new object on each call, two references to one original are stored as two objects.
    CodablePtr object = given && options_.substitute ? options_.substitute(given) : given;
    if (!object) {
        cbor::appendNull(out);
        return;
    }
    // Objects are told apart by address. The index is claimed before encoding, so the root gets 0
    // and a reference back to an unfinished object is found here.
    const auto [found, added] = tables_->indexOf.try_emplace(object.get(), tables_->stored.size());
    // Copied out now, because nested calls insert into indexOf and may invalidate the iterator.
    const std::size_t index = found->second;
    if (!added) {
        if (tables_->inProgress[index]) {
            fail(archiveError(kCycle, "Object of class " + object->archiveClassName() + " contains itself"));
            cbor::appendNull(out);
        } else {
            appendArchiveReference(out, index);
        }
        return;
    }
    // These three lists grow together, so one index serves them all. Holding the object in
    // `stored` also keeps its address from being reused by another object during the write.
    tables_->stored.push_back(object);
    tables_->inProgress.push_back(true);
    tables_->bodyOf.emplace_back();

    // Each nesting level has its own scratch buffer, because the parent's is only partly written
    // while a child is encoded.
    const std::size_t level = depth_++;
    if (tables_->levels.size() <= level) tables_->levels.emplace_back();
    tables_->levels[level].scratch.clear();
    tables_->levels[level].entries.clear();
    Encoder encoder(*this, level);
    auto encoded = object->encode(encoder);
    if (!encoded.ok()) {
        Error error = archiveError(kEncodingFailed, "Encoding an object of class " + object->archiveClassName() + " failed");
        error.setUnderlying(encoded.error());
        fail(std::move(error));
    }
    --depth_;
    tables_->inProgress[index] = false;
    // Skipped after any failure, as the bytes will be discarded anyway; the reference below still
    // completes the caller's value.
    if (!failure_) finishBody(level, index, object->archiveClassName());
    appendArchiveReference(out, index);
}

ArchiveWriter::Entry& ArchiveWriter::beginEntry(std::size_t level, std::string_view key) {
    Level& keys = tables_->levels[level];
    Entry entry{};
    // Offsets are stored because the buffer may move as it grows. `end` stays unset until
    // finishBody.
    entry.start = keys.scratch.size();
    cbor::appendText(keys.scratch, key);
    // Counted back from the end, since the length head before the text varies in size. For "id"
    // written at offset 10, the head takes 1 byte: start is 10, keyStart 11 and the value begins
    // at 13.
    entry.keyStart = keys.scratch.size() - key.size();
    entry.keyLength = key.size();
    entry.conditional = kNoConditional;
    return keys.entries.emplace_back(entry);
}

// Whatever is appended to the returned buffer before the next key begins becomes this key's value,
// so the caller must append exactly one CBOR value.
Bytes& ArchiveWriter::beginValue(std::size_t level, std::string_view key) {
    beginEntry(level, key);
    return tables_->levels[level].scratch;
}

// Records a reference that does not itself cause the object to be stored. Only the key is written
// now; the value becomes a reference if something else stores the object, and null otherwise. A
// null object needs no such wait and is written at once as an ordinary value.
void ArchiveWriter::setConditional(std::size_t level, std::string_view key, const CodablePtr& given) {
    CodablePtr object = given && options_.substitute ? options_.substitute(given) : given;
    Entry& entry = beginEntry(level, key);
    if (!object) {
        cbor::appendNull(tables_->levels[level].scratch);
        return;
    }
    entry.conditional = tables_->conditionals.size();
    tables_->conditionals.push_back(std::move(object));
}

void ArchiveWriter::finishBody(std::size_t level, std::size_t index, std::string_view className) {
    Level& keys = tables_->levels[level];
    std::vector<Entry>& entries = keys.entries;
    const std::uint8_t* scratch = keys.scratch.data();
    // A value runs up to where the next key written starts.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].end = i + 1 < entries.size() ? entries[i + 1].start : keys.scratch.size();

    const auto keyOf = [scratch](const Entry& entry) {
        return std::string_view(reinterpret_cast<const char*>(scratch + entry.keyStart), entry.keyLength);
    };
    // Equal keys stay in the order written, so the last of each run is the one kept.
    const auto before = [&keyOf](const Entry& a, const Entry& b) {
        // std::sort may reorder equal elements, so the start offset settles ties.
        const int order = keyOf(a).compare(keyOf(b));
        return order < 0 || (order == 0 && a.start < b.start);
    };
    // The ends had to be set before this, while neighbours were still in writing order. Keys
    // written as b, a, b sort to a, b, b; the first b is dropped and `kept` comes to 2.
    std::sort(entries.begin(), entries.end(), before);
    const auto isKept = [&](std::size_t i) { return i + 1 == entries.size() || keyOf(entries[i + 1]) != keyOf(entries[i]); };
    // Counted in advance because the map head carries the number of entries and precedes them.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) kept += isKept(i) ? 1 : 0;

    Body& body = tables_->bodyOf[index];
    // Children finish before their parent, so bodies lie here in order of completion: with root 0
    // holding child 1, the child's bytes come first. bodyOf restores index order.
    body.start = tables_->bodies.size();
    body.firstPatch = tables_->patches.size();
    cbor::appendHead(tables_->bodies, cbor::kMap, 2);
    cbor::appendText(tables_->bodies, wire::kClassKey);
    cbor::appendText(tables_->bodies, className);
    cbor::appendText(tables_->bodies, wire::kKeysKey);
    cbor::appendHead(tables_->bodies, cbor::kMap, kept);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isKept(i)) continue;
        const Entry& entry = entries[i];
        if (entry.conditional == kNoConditional) {
            tables_->bodies.insert(tables_->bodies.end(), scratch + entry.start, scratch + entry.end);
        } else {
            // Copies the key alone and notes the position where its value belongs. Nothing else
            // writes to `bodies` or `patches` during this loop, so one body's patches are
            // contiguous.
            tables_->bodies.insert(tables_->bodies.end(), scratch + entry.start, scratch + entry.keyStart + entry.keyLength);
            tables_->patches.push_back({tables_->bodies.size(), entry.conditional});
        }
    }
    body.end = tables_->bodies.size();
    body.endPatch = tables_->patches.size();
}

// Valid only once the graph is complete; asked earlier, an object not yet stored would come out as
// null.
void ArchiveWriter::appendResolved(Bytes& out, std::size_t conditional) const {
    const auto stored = tables_->indexOf.find(tables_->conditionals[conditional].get());
    if (stored == tables_->indexOf.end()) {
        cbor::appendNull(out);
    } else {
        appendArchiveReference(out, stored->second);
    }
}

Bytes ArchiveWriter::assemble(const Bytes& top) const {
    // All patch values are built first in one buffer, so the output size can be reserved. Values
    // of 1 and 7 bytes give resolvedEnd 1 and 8, so patch 1 takes bytes 1 up to 8.
    Bytes resolved;
    std::vector<std::size_t> resolvedEnd;
    resolvedEnd.reserve(tables_->patches.size());
    for (const Patch& patch : tables_->patches) {
        appendResolved(resolved, patch.conditional);
        resolvedEnd.push_back(resolved.size());
    }

    Bytes out;
    out.reserve(tables_->bodies.size() + resolved.size() + top.size() + 64);
    // The envelope's keys in sorted order: "$archiver", "$objects", "$top", "$version".
    cbor::appendHead(out, cbor::kMap, 4);
    cbor::appendText(out, wire::kArchiverKey);
    cbor::appendText(out, wire::kArchiverName);
    cbor::appendText(out, wire::kObjectsKey);
    cbor::appendHead(out, cbor::kArray, tables_->bodyOf.size());
    for (const Body& body : tables_->bodyOf) {
        // Alternates between body bytes and patch values. A body from 0 to 15 with a patch at 10
        // yields bytes 0 to 10, the value, then 10 to 15; without patches the last insert copies
        // it whole.
        std::size_t next = body.start;
        for (std::size_t p = body.firstPatch; p < body.endPatch; ++p) {
            out.insert(out.end(), tables_->bodies.begin() + static_cast<std::ptrdiff_t>(next),
                       tables_->bodies.begin() + static_cast<std::ptrdiff_t>(tables_->patches[p].position));
            const std::size_t resolvedStart = p == 0 ? 0 : resolvedEnd[p - 1];
            out.insert(out.end(), resolved.begin() + static_cast<std::ptrdiff_t>(resolvedStart),
                       resolved.begin() + static_cast<std::ptrdiff_t>(resolvedEnd[p]));
            next = tables_->patches[p].position;
        }
        out.insert(out.end(), tables_->bodies.begin() + static_cast<std::ptrdiff_t>(next), tables_->bodies.begin() + static_cast<std::ptrdiff_t>(body.end));
    }
    cbor::appendText(out, wire::kTopKey);
    out.insert(out.end(), top.begin(), top.end());
    cbor::appendText(out, wire::kVersionKey);
    cbor::appendSigned(out, wire::kVersion);
    return out;
}

void ArchiveWriter::appendItem(Bytes& out, const Item& item) {
    std::visit(
        [this, &out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Nil>) {
                cbor::appendNull(out);
            } else if constexpr (std::is_same_v<T, bool>) {
                cbor::appendBool(out, v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                cbor::appendSigned(out, v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                cbor::appendUnsigned(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                cbor::appendDouble(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                cbor::appendText(out, v);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                cbor::appendByteString(out, v);
            } else if constexpr (std::is_same_v<T, CodablePtr>) {
                appendObject(out, v);
            } else if constexpr (std::is_same_v<T, ItemArray>) {
                cbor::appendHead(out, cbor::kArray, v.size());
                for (const auto& element : v) appendItem(out, element);
            } else if constexpr (std::is_same_v<T, ItemDictionary>) {
                // The wrapper keeps a dictionary apart from a reference or a JSON value, whatever
                // its own keys are.
                cbor::appendHead(out, cbor::kMap, 1);
                cbor::appendText(out, wire::kDictKey);
                cbor::appendHead(out, cbor::kMap, v.size());
                for (const auto& [key, element] : v) {
                    cbor::appendText(out, key);
                    appendItem(out, element);
                }
            } else {
                // A new Item alternative without a branch above fails to compile here instead of
                // being taken for JSON.
                static_assert(std::is_same_v<T, nlohmann::ordered_json>);
                appendJSON(out, v);
            }
        },
        item.value);
}

void ArchiveWriter::appendJSON(Bytes& out, const nlohmann::ordered_json& value) {
    // Checked up front, because appendWireJSON would silently write a binary value as null.
    if (!isPureJSON(value)) {
        fail(archiveError(kNotJSON, "A JSON value holds binary data"));
        cbor::appendNull(out);
        return;
    }
    cbor::appendHead(out, cbor::kMap, 1);
    cbor::appendText(out, wire::kJsonKey);
    appendWireJSON(out, value);
}

Result<Bytes> archive(const CodablePtr& root, const EncodeOptions& options) {
    ArchiveWriter writer(options);
    return writer.write(root);
}

}  // namespace quorin::archive
