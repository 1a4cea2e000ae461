#pragma once
// The elements a node's location is shown as (PathComponent.h), built anew on every call:
// - a plain file, folder or bundle: one file-system element per path component, from the root "/"
//   on, each with the URL of the components up to it (folders marked as folders);
// - a Music/iTunes track: the folders of its library's path, then the library, the artist and the
//   album (when known) and the track file;
// - a Photos item with item info: the folders of its library's path, then the library, the first of
//   its albums (the others are not shown) and its preview file; without item info the library's
//   own elements, nothing added.
// A library or item element made from an absent URL is titled "<undefined>"; an artist, album or
// other element whose title is empty is left out rather than shown as an empty cell.

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"

namespace quorin {

class QNBaseNode;

PathComponents customizedPathComponents(const QNBaseNode& node);

}  // namespace quorin
