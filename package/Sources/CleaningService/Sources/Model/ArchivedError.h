#pragma once
// The archived form of an Error inside a failure note: archived as "NSError" with "domain" (text),
// "code" (integer), "userInfo" (a dictionary of the plain values an Error holds: text, integer,
// list of texts, and paths as their bytes, so that a name that is not UTF-8 survives) and
// "underlying" (another "NSError", absent when there is none).
//
// Encoding keeps the outermost kMaxDepth levels of an error nested deeper, so every note written
// reads back. Decoding is bounded the same: an error nested more than kMaxDepth deep, a user-info
// value of another kind or a list holding anything but texts fails the decode of the note that
// holds it.

#include <cstddef>
#include <memory>

#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/error/Error.h"

namespace quorin {

class ArchivedError final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "NSError";
    static constexpr std::size_t kMaxDepth = 8;

    // `levels`: how many levels of the error, from the outermost, are encoded.
    explicit ArchivedError(Error error, std::size_t levels = kMaxDepth) : error_(std::move(error)), levels_(levels) {}
    const Error& error() const { return error_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ArchivedError>> decode(archive::Decoder& decoder);

private:
    Error error_;
    std::size_t levels_;
};

}  // namespace quorin
