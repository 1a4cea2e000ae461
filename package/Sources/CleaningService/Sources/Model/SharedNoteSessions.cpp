#include "CleaningService/Sources/Model/SharedNoteSessions.h"

#include <memory>
#include <vector>

#include "CleaningService/Sources/Model/CleaningNote.h"
#include "platform/archive/CborTree.h"
#include "platform/archive/WireFormat.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

using archive::CborTree;

constexpr const char* kSharedNoteSessionsUserInfoKey = "CleaningService.SharedNoteSessions";

// Writes one value of a note archive in a form that tells apart every two graphs the reader
// could decode differently: kinds, lengths and contents of every value, and every object the
// graph refers to written out where it is first met (later meetings by their order of meeting).
class NoteSessionFormWriter {
public:
    NoteSessionFormWriter(const CborTree& tree, std::vector<CborTree::Index> objects, std::size_t maxReferenceDepth)
        : tree_(tree), objects_(std::move(objects)), met_(objects_.size(), 0), maxReferenceDepth_(maxReferenceDepth) {}

    bool writeReference(std::uint64_t object) {
        if (object >= objects_.size()) return false;
        if (met_[object] != 0) {
            appendNumber('r', met_[object]);
            return true;
        }
        if (depth_ >= maxReferenceDepth_) return false;
        met_[object] = ++meetings_;
        ++depth_;
        const bool written = writeValue(objects_[object]);
        --depth_;
        return written;
    }

    std::string take() { return std::move(form_); }

private:
    bool writeValue(CborTree::Index value) {
        const auto& at = tree_.at(value);
        form_.push_back(static_cast<char>('a' + static_cast<int>(at.kind)));
        switch (at.kind) {
            case CborTree::Kind::null:
                return true;
            case CborTree::Kind::boolean:
                form_.push_back(at.boolean ? '1' : '0');
                return true;
            case CborTree::Kind::unsignedInteger:
            case CborTree::Kind::negativeInteger:
            case CborTree::Kind::floating:
                appendNumber('#', at.number);
                return true;
            case CborTree::Kind::text:
                appendBytes(tree_.text(value));
                return true;
            case CborTree::Kind::bytes: {
                const auto bytes = tree_.bytes(value);
                appendBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                return true;
            }
            case CborTree::Kind::array: {
                appendNumber('[', at.size);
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
        if (entries.size() == 1 && entries.front().key == archive::wire::kRefKey &&
            tree_.kind(entries.front().value) == CborTree::Kind::unsignedInteger) {
            form_.push_back('@');
            return writeReference(tree_.at(entries.front().value).number);
        }
        appendNumber('{', entries.size());
        for (const auto& entry : entries) {
            appendBytes(entry.key);
            if (!writeValue(entry.value)) return false;
        }
        return true;
    }

    void appendNumber(char tag, std::uint64_t number) {
        form_.push_back(tag);
        form_ += std::to_string(number);
        form_.push_back(';');
    }
    void appendBytes(std::string_view bytes) {
        appendNumber(':', bytes.size());
        form_.append(bytes);
    }

    const CborTree& tree_;
    const std::vector<CborTree::Index> objects_;
    std::vector<std::size_t> met_;
    const std::size_t maxReferenceDepth_;
    std::size_t meetings_ = 0;
    std::size_t depth_ = 0;
    std::string form_;
};

// The object index a `{"$ref": n}` value names.
std::optional<std::uint64_t> noteSessionReferencedObject(const CborTree& tree, CborTree::Index value) {
    if (tree.kind(value) != CborTree::Kind::map) return std::nullopt;
    const auto entries = tree.entries(value);
    if (entries.size() != 1 || entries.front().key != archive::wire::kRefKey) return std::nullopt;
    if (tree.kind(entries.front().value) != CborTree::Kind::unsignedInteger) return std::nullopt;
    return tree.at(entries.front().value).number;
}

}  // namespace

SharedNoteSessions& SharedNoteSessions::of(objectstore::ManagedObjectContext& context) {
    auto& slot = context.userInfo()[kSharedNoteSessionsUserInfoKey];
    auto* kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    if (!kept || !*kept) {
        slot = std::make_shared<SharedNoteSessions>();
        kept = std::any_cast<std::shared_ptr<SharedNoteSessions>>(&slot);
    }
    return **kept;
}

std::optional<std::string> SharedNoteSessions::sessionForm(const CborTree& tree) {
    const archive::Limits limits;
    const CborTree::Index top = CborTree::root();
    if (tree.kind(top) != CborTree::Kind::map) return std::nullopt;
    const auto version = tree.find(top, archive::wire::kVersionKey);
    const auto table = tree.find(top, archive::wire::kObjectsKey);
    const auto rootValue = tree.find(top, archive::wire::kTopKey);
    if (!version || !tree.isInteger(*version) || !table || tree.kind(*table) != CborTree::Kind::array || !rootValue) {
        return std::nullopt;
    }
    std::vector<CborTree::Index> objects;
    objects.reserve(tree.at(*table).size);
    for (CborTree::Index object = tree.firstElement(*table); objects.size() < tree.at(*table).size; object = tree.nextElement(object)) {
        objects.push_back(object);
    }
    const auto root = noteSessionReferencedObject(tree, *rootValue);
    if (!root || *root >= objects.size() || tree.kind(objects[*root]) != CborTree::Kind::map) return std::nullopt;
    const auto keys = tree.find(objects[*root], archive::wire::kKeysKey);
    if (!keys || tree.kind(*keys) != CborTree::Kind::map) return std::nullopt;
    const auto sessionValue = tree.find(*keys, CleaningNote::kSessionKey);
    const auto session = sessionValue ? noteSessionReferencedObject(tree, *sessionValue) : std::nullopt;
    if (!session) return std::nullopt;

    NoteSessionFormWriter writer(tree, std::move(objects), limits.maxDepth);
    if (!writer.writeReference(*session)) return std::nullopt;
    return "v" + std::to_string(tree.signedValue(*version)) + ";" + writer.take();
}

CleaningSessionPtr SharedNoteSessions::find(const std::string& form) const {
    const auto found = sessions_.find(form);
    return found == sessions_.end() ? nullptr : found->second;
}

void SharedNoteSessions::keep(const std::string& form, const CleaningSessionPtr& session) {
    if (!session || sessions_.size() >= kMaximumKept) return;
    sessions_.emplace(form, session);
}

}  // namespace quorin
