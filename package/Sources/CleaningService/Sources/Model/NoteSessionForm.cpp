/*
 * Finds the session object in a parsed note archive and walks its object graph, sending a
 * canonical text piece by piece to a sink. The sink decides what the walk yields: the text itself,
 * its hash, a comparison with a kept text, or just the range of objects reached. All of these
 * share one walk, so they agree on the form and fail on the same graphs. A kept range of table
 * bytes can also be compared directly, which skips the walk.
 */
#include "CleaningService/Sources/Model/NoteSessionForm.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "CleaningService/Sources/Model/CleaningNote.h"
#include "platform/archive/WireFormat.h"

namespace quorin {

namespace {

using archive::CborTree;

// Each sink offers the same put() overloads and stopped(), which the walk asks before every value
// so that a sink can end it early. This one collects the text.
class TextSink {
public:
    void put(char c) { text_.push_back(c); }
    void put(std::string_view bytes) { text_.append(bytes); }
    bool stopped() const { return false; }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Takes nothing: for a walk that is only after the objects it meets.
class NoSink {
public:
    void put(char) {}
    void put(std::string_view) {}
    bool stopped() const { return false; }
};

// Hashes one byte at a time, so the result depends only on the bytes and not on how they were
// split between put() calls. The hash of a walk therefore equals that of the finished text.
class HashSink {
public:
    void put(char c) { hash_ = (hash_ ^ static_cast<std::uint8_t>(c)) * kPrime; }
    void put(std::string_view bytes) {
        for (const char c : bytes) put(c);
    }
    bool stopped() const { return false; }
    std::uint64_t hash() const { return hash_; }

private:
    static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t hash_ = kOffsetBasis;
};

// Compares the pieces with the expected text as they arrive. After the first difference it stays
// unmatched, and stopped() then ends the walk.
class MatchSink {
public:
    explicit MatchSink(std::string_view expected) : expected_(expected) {}
    void put(char c) {
        if (matching_ && at_ < expected_.size() && expected_[at_] == c) {
            ++at_;
        } else {
            matching_ = false;
        }
    }
    void put(std::string_view bytes) {
        // at_ never passes the end of expected_, so the subtraction cannot wrap, and the length
        // test keeps memcmp inside the expected text.
        if (matching_ && bytes.size() <= expected_.size() - at_ && std::memcmp(expected_.data() + at_, bytes.data(), bytes.size()) == 0) {
            at_ += bytes.size();
        } else {
            matching_ = false;
        }
    }
    bool stopped() const { return !matching_; }
    bool matchedWhole() const { return matching_ && at_ == expected_.size(); }

private:
    std::string_view expected_;
    std::size_t at_ = 0;
    bool matching_ = true;
};

template <typename Sink>
void putNumber(Sink& sink, char tag, auto number) {
    // A 64-bit integer takes at most 20 characters in decimal, sign included, so the conversion
    // always fits.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    sink.put(tag);
    sink.put(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    sink.put(';');
}

// The length goes first, so the content needs no escaping and cannot be mistaken for what follows
// it: "abc" is written as ":3;abc".
template <typename Sink>
void putBytes(Sink& sink, std::string_view bytes) {
    putNumber(sink, ':', bytes.size());
    sink.put(bytes);
}

template <typename Sink>
class FormWriter {
public:
    FormWriter(const CborTree& tree, const std::vector<CborTree::Index>& objects, std::size_t maxReferenceDepth, Sink& sink)
        : tree_(tree), objects_(objects), met_(objects_.size(), 0), maxReferenceDepth_(maxReferenceDepth), sink_(sink) {}

    // Writes an object in full at its first meeting and afterwards only its meeting number, which
    // makes the form independent of table positions. If object 7 is met first and object 2 second,
    // a later reference to 7 is written "r1;". Fails for an index past the table.
    bool writeReference(std::uint64_t object) {
        if (object >= objects_.size()) return false;
        if (met_[object] != 0) {
            putNumber(sink_, 'r', met_[object]);
            return true;
        }
        if (depth_ >= maxReferenceDepth_) return false;
        // Numbered before its value is walked, so a graph that refers back to an object still
        // being written ends in an "r" entry instead of recursing. Numbers start at 1 because 0
        // means not met.
        met_[object] = ++meetings_;
        firstMet_ = std::min(firstMet_, static_cast<std::size_t>(object));
        lastMet_ = std::max(lastMet_, static_cast<std::size_t>(object));
        ++depth_;
        const bool written = writeValue(objects_[object]);
        --depth_;
        return written;
    }

    // The first and last objects met, by their place in the table.
    std::size_t firstMet() const { return firstMet_; }
    std::size_t lastMet() const { return lastMet_; }

private:
    bool writeValue(CborTree::Index value) {
        // The false returned here passes up through all callers, so a stopped walk ends like one
        // that failed.
        if (sink_.stopped()) return false;
        const auto& at = tree_.at(value);
        // The kind comes first, so values of different kinds with the same content, such as a text
        // and a byte string, are written differently.
        sink_.put(static_cast<char>('a' + static_cast<int>(at.kind)));
        switch (at.kind) {
            case CborTree::Kind::null:
                return true;
            case CborTree::Kind::boolean:
                sink_.put(at.boolean ? '1' : '0');
                return true;
            case CborTree::Kind::unsignedInteger:
            case CborTree::Kind::negativeInteger:
            case CborTree::Kind::floating:
                putNumber(sink_, '#', at.number);
                return true;
            case CborTree::Kind::text:
                putBytes(sink_, tree_.text(value));
                return true;
            case CborTree::Kind::bytes: {
                const auto bytes = tree_.bytes(value);
                putBytes(sink_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                return true;
            }
            case CborTree::Kind::array: {
                putNumber(sink_, '[', at.size);
                CborTree::Index element = tree_.firstElement(value);
                for (std::size_t i = 0; i < at.size; ++i, element = tree_.nextElement(element)) {
                    if (!writeValue(element)) return false;
                }
                return true;
            }
            case CborTree::Kind::map:
                return writeMap(value);
        }
        return false;
    }

    bool writeMap(CborTree::Index map) {
        const auto entries = tree_.entries(map);
        // Only a map whose single entry is the reference key with an unsigned integer counts as a
        // reference. Any other map, even one that holds that key among others, is written as plain
        // entries.
        if (entries.size() == 1 && entries.front().key == archive::wire::kRefKey &&
            tree_.kind(entries.front().value) == CborTree::Kind::unsignedInteger) {
            sink_.put('@');
            return writeReference(tree_.at(entries.front().value).number);
        }
        // Entries are written in the order the tree gives them; they are not sorted here.
        putNumber(sink_, '{', entries.size());
        for (const auto& entry : entries) {
            putBytes(sink_, entry.key);
            if (!writeValue(entry.value)) return false;
        }
        return true;
    }

    const CborTree& tree_;
    const std::vector<CborTree::Index>& objects_;
    std::vector<std::size_t> met_;
    const std::size_t maxReferenceDepth_;
    Sink& sink_;
    std::size_t meetings_ = 0;
    std::size_t depth_ = 0;
    std::size_t firstMet_ = std::numeric_limits<std::size_t>::max();
    std::size_t lastMet_ = 0;
};

// The object index a `{"$ref": n}` value names.
std::optional<std::uint64_t> referencedObject(const CborTree& tree, CborTree::Index value) {
    if (tree.kind(value) != CborTree::Kind::map) return std::nullopt;
    const auto entries = tree.entries(value);
    if (entries.size() != 1 || entries.front().key != archive::wire::kRefKey) return std::nullopt;
    if (tree.kind(entries.front().value) != CborTree::Kind::unsignedInteger) return std::nullopt;
    return tree.at(entries.front().value).number;
}

}  // namespace

std::optional<NoteSessionForm> NoteSessionForm::of(const CborTree& tree) {
    const CborTree::Index top = CborTree::root();
    if (tree.kind(top) != CborTree::Kind::map) return std::nullopt;
    const auto version = tree.find(top, archive::wire::kVersionKey);
    const auto table = tree.find(top, archive::wire::kObjectsKey);
    const auto rootValue = tree.find(top, archive::wire::kTopKey);
    if (!version || !tree.isInteger(*version) || !table || tree.kind(*table) != CborTree::Kind::array || !rootValue) {
        return std::nullopt;
    }
    // Collects the index of each table element once, so that the walk can go from an object number
    // to its value directly.
    std::vector<CborTree::Index> objects;
    objects.reserve(tree.at(*table).size);
    for (CborTree::Index object = tree.firstElement(*table); objects.size() < tree.at(*table).size; object = tree.nextElement(object)) {
        objects.push_back(object);
    }
    const auto root = referencedObject(tree, *rootValue);
    if (!root || *root >= objects.size() || tree.kind(objects[*root]) != CborTree::Kind::map) return std::nullopt;
    const auto keys = tree.find(objects[*root], archive::wire::kKeysKey);
    if (!keys || tree.kind(*keys) != CborTree::Kind::map) return std::nullopt;
    const auto sessionValue = tree.find(*keys, CleaningNote::kSessionKey);
    // The session has to be a reference into the table; one written inline gives no form.
    const auto session = sessionValue ? referencedObject(tree, *sessionValue) : std::nullopt;
    if (!session) return std::nullopt;
    return NoteSessionForm(tree, std::move(objects), *session, tree.signedValue(*version));
}

template <typename Sink>
bool NoteSessionForm::write(Sink& sink, Reached* reached) const {
    putNumber(sink, 'v', version_);
    // The depth limit is that of default-constructed archive limits. It counts nested first
    // meetings of objects, not nested arrays or maps.
    FormWriter<Sink> writer(*tree_, objects_, archive::Limits().maxDepth, sink);
    if (!writer.writeReference(session_)) return false;
    // Set only after a complete walk, which has met at least the session object, so both ends are
    // valid table positions with the first not after the last.
    if (reached) *reached = {writer.firstMet(), writer.lastMet()};
    return true;
}

std::optional<std::string> NoteSessionForm::text() const {
    TextSink sink;
    if (!write(sink)) return std::nullopt;
    return sink.take();
}

std::optional<NoteSessionForm::Written> NoteSessionForm::written() const {
    TextSink sink;
    Reached reached;
    if (!write(sink, &reached)) return std::nullopt;
    return Written{sink.take(), sourceOf(reached)};
}

std::optional<NoteSessionForm::Source> NoteSessionForm::source() const {
    NoSink sink;
    Reached reached;
    if (!write(sink, &reached)) return std::nullopt;
    return sourceOf(reached);
}

std::optional<NoteSessionForm::Source> NoteSessionForm::sourceOf(const Reached& reached) const {
    // Covers the whole stretch between the two ends, including objects in it that the graph never
    // reaches.
    const auto bytes = tree_->encodingOf(objects_[reached.firstObject], objects_[reached.lastObject]);
    if (!bytes) return std::nullopt;
    return Source{version_, session_, reached.firstObject, reached.lastObject,
                  std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size())};
}

bool NoteSessionForm::isWrittenFrom(const Source& source) const {
    // References inside the bytes are table positions, so equal bytes mean the same graph only if
    // they stand at the same positions. Checking the last object is enough for the bounds, as
    // sourceOf() never puts the first one after it.
    if (source.version != version_ || source.session != session_ || source.lastObject >= objects_.size()) return false;
    const auto bytes = tree_->encodingOf(objects_[source.firstObject], objects_[source.lastObject]);
    return bytes && bytes->size() == source.bytes.size() && std::memcmp(bytes->data(), source.bytes.data(), bytes->size()) == 0;
}

std::optional<std::uint64_t> NoteSessionForm::hash() const {
    HashSink sink;
    if (!write(sink)) return std::nullopt;
    return sink.hash();
}

bool NoteSessionForm::matches(std::string_view form) const {
    MatchSink sink(form);
    // The walk can finish without a difference while expected text is left over, so a form that is
    // only the beginning of the kept one has to be ruled out at the end.
    return write(sink) && sink.matchedWhole();
}

std::uint64_t NoteSessionForm::hashOf(std::string_view form) {
    HashSink sink;
    sink.put(form);
    return sink.hash();
}

}  // namespace quorin
