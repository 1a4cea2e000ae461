#pragma once
// Property-list dictionaries (text keys; values of booleans, integers, floating point numbers,
// texts, byte data, dates, lists and dictionaries, as a property-list file or a scripting
// interface hands them over) under one key of a keyed archive. Dates are stored as date objects,
// so the decode admits that class for them.
//
// A value of any other type cannot be stored: encoding it fails the archive with an error. On
// decoding, a value of a kind a property list cannot hold (nil, or an object that is no date) is
// an error of the archive.

#include <optional>
#include <string>

#include <QVariantMap>

#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

using PropertyDictionary = QVariantMap;

void encodePropertyDictionary(archive::Encoder& encoder, const PropertyDictionary& dictionary, const std::string& key);
// As above; an absent or nil key is reported as a missing value.
Result<PropertyDictionary> decodePropertyDictionary(const archive::Decoder& decoder, const std::string& key);

}  // namespace quorin
