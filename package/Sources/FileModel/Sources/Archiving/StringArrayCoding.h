#pragma once
// Lists of texts under one key of a keyed archive. Texts are bytes: a path component that is not
// UTF-8 round-trips unchanged.

#include <optional>
#include <string>
#include <vector>

#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

void encodeStringArray(archive::Encoder& encoder, const std::vector<std::string>& values, const std::string& key);
// None when the key is absent or nil; a type-mismatch error when it holds anything but a list of texts.
Result<std::optional<std::vector<std::string>>> decodeOptionalStringArray(const archive::Decoder& decoder,
                                                                        const std::string& key);
// As above, with an absent or nil key reported as a missing value.
Result<std::vector<std::string>> decodeStringArray(const archive::Decoder& decoder, const std::string& key);

}  // namespace quorin
