#pragma once
// The facts of a Photos media item from its scripting properties dictionary. Each value is checked
// for its type; a value of another type counts as absent:
//   "id" string → identifier; "name" string → name; "date" date → date (also the location's);
//   "favorite" number → isFavorite (absent: false); "width", "height" number → pixel size
//   (absent: 0); "filename" string → file name; "location" list of exactly two numbers →
//   latitude, longitude (else no location); "altitude" number → the location's altitude
//   (absent: 0).

#include <memory>

#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"
#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"

namespace quorin {

std::shared_ptr<PhotosItemInfo> makePhotosItemInfo(const PropertyDictionary& properties);

}  // namespace quorin
