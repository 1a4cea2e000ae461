#pragma once
// Registers the archived classes of nodes and item infos: the nodes ("QNFileNode",
// "QNDirectoryNode", "QNITunesLibraryItemNode", "QNPhotosLibraryItemNode"), the library item
// identifiers ("QNMediaLibraryItemIdentifier", "QNITunesLibraryItemIdentifier",
// "QNPhotosLibraryItemIdentifier"), "NodeAttributes", "NodeContent", "BundleInfo",
// "QNCameraInfo", "QNImageInfo", "CLLocation", "FileModel.ImageSizeBox" and the four media-library
// infos ("ITunesLibraryInfo", "PhotosLibraryInfo", "IPhotoLibraryInfo", "ApertureLibraryInfo").

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerNodeArchiveClasses(archive::ClassRegistry& registry);

}  // namespace quorin
