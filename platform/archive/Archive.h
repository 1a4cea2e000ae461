#pragma once
// archive: keyed archives of objects, stored as CBOR.
//
// What this layer guarantees:
// - The wire format is frozen and carries its version (WireFormat.h). A reader of version N reads
//   every archive of version <= N and refuses later ones with an error.
// - Each object is stored with its class name and a map from key to value. A key can be absent, or
//   present with nil: the two are kept apart on both sides.
// - Integers are stored without a width: any integer slot reads back into any integer width whose
//   range holds the value, and a value outside that range is an error, never wrapped. Floats and
//   doubles are stored as numbers; a float comes back exactly, a double read as float must fit.
// - An object referenced twice is stored once and decodes to one shared object; an object that
//   (directly or not) contains itself is refused when encoding.
// - Decoding is defensive: the input size, the nesting depth and the number of objects are capped;
//   every object's class must be on the allow-list given to that decode call and be registered;
//   truncated, malformed or hostile input gives an Error, never a crash or an exception.
// - Encoding can replace objects through a substitution hook; decoding hands a caller context to
//   every class's decoder and can replace decoded objects through a hook of its own. A stand-in
//   class named to the decode passes every allow-list only as what the hook replaces it with.
// What it does not do: it does not encrypt or sign archives.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/error/Result.h"

namespace quorin::archive {

class Encoder;
class Decoder;

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kArchiveErrorDomain = "Archive.Error";
enum ArchiveErrorCode : std::int64_t {
    kMalformed = 1,           // not CBOR, truncated, or not shaped like an archive
    kTooLarge = 2,            // over the size or object-count limit
    kTooDeep = 3,             // nested deeper than the depth limit
    kUnsupportedVersion = 4,  // written by a later format version
    kClassNotAllowed = 5,     // the class is not on this decode's allow-list
    kUnknownClass = 6,        // the class is allowed but nothing is registered under its name
    kTypeMismatch = 7,        // the stored value is of another kind than asked for
    kOutOfRange = 8,          // the stored number does not fit the asked width
    kCycle = 9,               // an object contains itself
    kMissingValue = 10,       // a required key is absent or nil
    kBadReference = 11,       // a reference to an object that is not in the archive
    kNotJSON = 12,            // a value given or stored as JSON holds something JSON cannot
    kEncodingFailed = 13,     // a class's encoder reported a failure
};

Error archiveError(ArchiveErrorCode code, const std::string& message);

// An object that can be stored in an archive. Its class name is what the archive records and what
// allow-lists and the class registry use.
class Codable {
public:
    virtual ~Codable() = default;
    virtual std::string archiveClassName() const = 0;
    virtual Result<void> encode(Encoder& encoder) const = 0;
};

using CodablePtr = std::shared_ptr<const Codable>;
using AllowedClasses = std::set<std::string, std::less<>>;

struct Limits {
    std::size_t maxBytes = 64u * 1024u * 1024u;
    std::size_t maxDepth = 64;         // containers and object references nested in one another
    std::size_t maxObjects = 1u << 20;  // entries of the object table
};

class ClassRegistry;

struct EncodeOptions {
    // Called for every object before it is stored; returns the object to store in its place (or
    // the same object). Lets a caller store a stand-in, e.g. raw data in place of a live object.
    std::function<CodablePtr(const CodablePtr&)> substitute;
};

struct DecodeOptions {
    AllowedClasses allowedClasses;      // the classes the root may have; nested decodes name their own
    const ClassRegistry* registry = nullptr;  // nullptr: ClassRegistry::shared()
    Limits limits;
    std::any context;  // handed to every class's decoder through Decoder::context()
    // Called with every decoded object; returns the object to hand on (or an error).
    std::function<Result<CodablePtr>(const CodablePtr&)> substitute;
    // Classes of stand-ins that `substitute` replaces (the records an encode substitution stored):
    // admitted wherever an object is read, on condition that what they are replaced with is of a
    // class allowed there.
    AllowedClasses standInClasses;
    // Whether `substitute` hands every object that is no stand-in on as it is: it is then called
    // for stand-ins only, and objects of other classes may be read in place (Decoder).
    bool substitutesStandInsOnly = false;
};

// Archives `root` (which may be null: the archive then holds nil).
Result<Bytes> archive(const CodablePtr& root, const EncodeOptions& options = {});
// Decodes the root object; a nil root gives nullptr.
Result<CodablePtr> unarchive(const Bytes& data, const DecodeOptions& options);

// A decoded root as a T: a nil root stays null, a root of another class is refused.
template <typename T>
Result<std::shared_ptr<const T>> rootAs(const Result<CodablePtr>& root) {
    if (!root.ok()) return root.error();
    if (!*root) return std::shared_ptr<const T>();
    auto typed = std::dynamic_pointer_cast<const T>(*root);
    if (!typed) return archiveError(kTypeMismatch, "Root object is of class " + (*root)->archiveClassName());
    return typed;
}

// Typed convenience: the root must be a T.
template <typename T>
Result<std::shared_ptr<const T>> unarchiveAs(const Bytes& data, const DecodeOptions& options) {
    return rootAs<T>(unarchive(data, options));
}

}  // namespace quorin::archive
