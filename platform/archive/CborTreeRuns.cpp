#include <algorithm>
#include <functional>
#include <limits>

#include "platform/archive/CborTree.h"

namespace quorin::archive {

std::optional<std::size_t> CborTree::encodingEnd(Index index) const {
    const Value& value = values_[index];
    const std::uint8_t info = input_[value.start] & 0x1F;
    const bool indefinite = info == 31;
    // The initial byte and the argument after it (a float's bits are its argument too).
    const std::size_t head = value.start + 1 + (info >= 24 && info <= 27 ? std::size_t{1} << (info - 24) : 0);
    switch (value.kind) {
        case Kind::null:
        case Kind::boolean:
        case Kind::unsignedInteger:
        case Kind::negativeInteger:
        case Kind::floating:
            return head;
        case Kind::text:
        case Kind::bytes:
            if (indefinite) return std::nullopt;
            return head + value.size;
        case Kind::array:
        case Kind::map:
            break;
    }
    const std::size_t breakBytes = indefinite ? 1 : 0;
    if (value.end == index + 1) return head + breakBytes;
    // The member sent last is the one read last: the last element, or the map's entry read last
    // (an entry with a repeated key keeps the one sent last).
    Index last = 0;
    if (value.kind == Kind::array) {
        last = firstElement(index);
        for (std::size_t i = 1; i < value.size; ++i) last = nextElement(last);
    } else {
        for (const Entry& entry : entries(index)) last = std::max(last, entry.value);
    }
    const auto lastEnd = encodingEnd(last);
    if (!lastEnd) return std::nullopt;
    return *lastEnd + breakBytes;
}

std::optional<CborTree::ParsedRun> CborTree::runOf(std::string_view arrayKey, std::size_t first, std::size_t last) const {
    if (values_.empty() || inputSize_ > std::numeric_limits<std::uint32_t>::max() || last < first || kind(root()) != Kind::map) {
        return std::nullopt;
    }
    const auto array = find(root(), arrayKey);
    if (!array || kind(*array) != Kind::array || last >= at(*array).size) return std::nullopt;
    Index firstValue = firstElement(*array);
    for (std::size_t i = 0; i < first; ++i) firstValue = nextElement(firstValue);
    Index lastValue = firstValue;
    for (std::size_t i = first; i < last; ++i) lastValue = nextElement(lastValue);
    const Index afterValues = values_[lastValue].end;
    const auto endByte = encodingEnd(lastValue);
    if (!endByte) return std::nullopt;

    const std::uint32_t begin = values_[firstValue].start;
    const std::uint8_t* from = input_ + begin;
    const std::uint8_t* to = input_ + *endByte;
    // Texts sent in chunks are kept apart from the input: a run holds none.
    const auto inRun = [from, to](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return !std::less<>()(bytes, from) && !std::less<>()(to, bytes) && size <= static_cast<std::size_t>(to - bytes);
    };

    ParsedRun run;
    run.arrayKey_ = std::string(arrayKey);
    run.firstElement_ = first;
    run.elementCount_ = last - first + 1;
    run.maxDepth_ = maxDepth_;
    run.bytes_.assign(from, to);
    // The maps of the run were the only ones finished while it was read: their entries are the
    // tree's from the first of them to the last.
    std::size_t firstEntry = entries_.size();
    std::size_t afterEntries = 0;
    for (Index i = firstValue; i < afterValues; ++i) {
        if (values_[i].kind != Kind::map) continue;
        firstEntry = std::min<std::size_t>(firstEntry, values_[i].number);
        afterEntries = std::max<std::size_t>(afterEntries, values_[i].number + values_[i].size);
    }
    if (afterEntries < firstEntry) afterEntries = firstEntry;

    run.values_.reserve(afterValues - firstValue);
    for (Index i = firstValue; i < afterValues; ++i) {
        Value value = values_[i];
        value.start -= begin;
        value.end -= firstValue;
        if (value.kind == Kind::map) value.number -= firstEntry;
        if (value.kind == Kind::text || value.kind == Kind::bytes) {
            if (!inRun(value.data, value.size)) return std::nullopt;
            value.data = run.bytes_.data() + (value.data - from);
        }
        run.values_.push_back(value);
    }
    run.entries_.reserve(afterEntries - firstEntry);
    for (std::size_t i = firstEntry; i < afterEntries; ++i) {
        const Entry& entry = entries_[i];
        if (!inRun(entry.key.data(), entry.key.size())) return std::nullopt;
        const auto* key = reinterpret_cast<const char*>(run.bytes_.data()) + (entry.key.data() - reinterpret_cast<const char*>(from));
        run.entries_.push_back(Entry{std::string_view(key, entry.key.size()), entry.value - firstValue});
    }
    return run;
}

}  // namespace quorin::archive
