#pragma once
// ClassRegistry: class name → decoder of that class. Decoding finds classes only here, and only
// when the decode call allows the name. Registration is explicit (a module registers its archived
// classes from one function it exports), because static registrars in static libraries are dropped
// by the linker when nothing else refers to their file.
//
// Every decoded object looks its class up, on many threads at once, while registration happens a
// few hundred times in a process: finding takes no lock and copies nothing (an open-addressing
// table read through atomics), adding takes a lock. Finding is O(1) on average; adding is amortised
// O(1). Nothing registered is freed before the registry: a decoder that was replaced may still be
// running on another thread.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

namespace quorin::archive {

using ClassDecoder = std::function<Result<CodablePtr>(Decoder&)>;

class ClassRegistry {
public:
    // The process-wide registry.
    static ClassRegistry& shared();

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Registers (or replaces) the decoder of a class name.
    void add(std::string_view className, ClassDecoder decoder);
    // Registers T, which has `static Result<std::shared_ptr<T>> decode(Decoder&)`.
    template <typename T>
    void add(std::string_view className) {
        add(className, ClassDecoder(&decodeAs<T>));
    }

    // The decoder registered under `className`, or nullptr. It stays valid as long as the registry.
    const ClassDecoder* find(std::string_view className) const;
    bool contains(std::string_view className) const { return find(className) != nullptr; }
    // Whether `className` is decoded by T's own decoder, as add<T> registers it (and not by another
    // decoder registered under that name since).
    template <typename T>
    bool decodesAs(std::string_view className) const {
        const ClassDecoder* decoder = find(className);
        if (!decoder) return false;
        const auto* function = decoder->target<DecodingFunction>();
        return function && *function == &decodeAs<T>;
    }

private:
    using DecodingFunction = Result<CodablePtr> (*)(Decoder&);
    template <typename T>
    static Result<CodablePtr> decodeAs(Decoder& decoder) {
        auto decoded = T::decode(decoder);
        if (!decoded.ok()) return decoded.error();
        return CodablePtr(std::move(*decoded));
    }

    struct Entry {
        std::string name;
        std::size_t hash = 0;
        std::atomic<const ClassDecoder*> decoder{nullptr};
    };
    // Buckets hold entries or null; a bucket, once set, keeps its entry. A full table is replaced by
    // one twice its size, and kept, since readers may still be probing it.
    struct Table {
        explicit Table(std::size_t capacity);
        std::size_t mask;
        std::unique_ptr<std::atomic<Entry*>[]> buckets;
    };
    static void insert(Table& table, Entry& entry);

    std::atomic<const Table*> table_{nullptr};
    std::mutex adding_;
    std::deque<Entry> entries_;
    std::deque<ClassDecoder> decoders_;
    std::vector<std::unique_ptr<Table>> tables_;
};

}  // namespace quorin::archive
