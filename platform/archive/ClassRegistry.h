#pragma once
// ClassRegistry: class name → decoder of that class. Decoding finds classes only here, and only
// when the decode call allows the name. Registration is explicit (a module registers its archived
// classes from one function it exports), because static registrars in static libraries are dropped
// by the linker when nothing else refers to their file.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/archive/Archive.h"

namespace quorin::archive {

using ClassDecoder = std::function<Result<CodablePtr>(Decoder&)>;

class ClassRegistry {
public:
    // The process-wide registry.
    static ClassRegistry& shared();

    // Registers (or replaces) the decoder of a class name.
    void add(const std::string& className, ClassDecoder decoder);
    // Registers T, which has `static Result<std::shared_ptr<T>> decode(Decoder&)`.
    template <typename T>
    void add(const std::string& className) {
        add(className, [](Decoder& decoder) -> Result<CodablePtr> {
            auto decoded = T::decode(decoder);
            if (!decoded.ok()) return decoded.error();
            return CodablePtr(std::move(*decoded));
        });
    }

    // A copy of the decoder registered under `className`, or an empty function.
    ClassDecoder find(const std::string& className) const;
    bool contains(const std::string& className) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ClassDecoder, std::less<>> decoders_;
};

}  // namespace quorin::archive
