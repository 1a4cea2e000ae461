/*
 * Fills the caller's registry with the archivable types of nodes and item infos, each under the
 * name its own kArchiveClassName gives.
 */
#include "FileModel/Sources/Node/NodeArchiveClasses.h"

#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/Sources/ItemInfo/CameraInfo.h"
#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "FileModel/Sources/ItemInfo/ImageLocation.h"
#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeContent.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "Tools/Sources/Coding.h"

namespace quorin {

void registerNodeArchiveClasses(archive::ClassRegistry& registry) {
    registerCodingClasses(registry);  // dates
    // These constants are shared with other code: archivedDiskSize() compares an archive's class
    // names with those of NodeAttributes, QNFileNode and QNDirectoryNode. Changing one changes
    // what is registered here and what that shortcut recognizes.
    registry.add<NodeAttributes>(NodeAttributes::kArchiveClassName);
    registry.add<NodeContent>(NodeContent::kArchiveClassName);
    registry.add<BundleInfo>(BundleInfo::kArchiveClassName);
    // The archived name need not be the C++ type's name. The header lists "QNCameraInfo" and
    // "CLLocation", for instance, and no type registered here is called that, so renaming a type
    // must leave its constant alone if existing archives are to match.
    registry.add<CameraInfo>(CameraInfo::kArchiveClassName);
    registry.add<ImageInfo>(ImageInfo::kArchiveClassName);
    registry.add<ImageLocation>(ImageLocation::kArchiveClassName);
    registry.add<ImageSizeBox>(ImageSizeBox::kArchiveClassName);
    registry.add<ITunesLibraryInfo>(ITunesLibraryInfo::kArchiveClassName);
    registry.add<PhotosLibraryInfo>(PhotosLibraryInfo::kArchiveClassName);
    registry.add<IPhotoLibraryInfo>(IPhotoLibraryInfo::kArchiveClassName);
    registry.add<ApertureLibraryInfo>(ApertureLibraryInfo::kArchiveClassName);
    registry.add<QNFileNode>(QNFileNode::kArchiveClassName);
    registry.add<QNDirectoryNode>(QNDirectoryNode::kArchiveClassName);
    registry.add<QNITunesLibraryItemNode>(QNITunesLibraryItemNode::kArchiveClassName);
    registry.add<QNPhotosLibraryItemNode>(QNPhotosLibraryItemNode::kArchiveClassName);
    // The general identifier and the two library-specific ones are registered separately, each
    // under its own name.
    registry.add<QNMediaLibraryItemIdentifier>(QNMediaLibraryItemIdentifier::kArchiveClassName);
    registry.add<QNITunesLibraryItemIdentifier>(QNITunesLibraryItemIdentifier::kArchiveClassName);
    registry.add<QNPhotosLibraryItemIdentifier>(QNPhotosLibraryItemIdentifier::kArchiveClassName);
}

}  // namespace quorin
