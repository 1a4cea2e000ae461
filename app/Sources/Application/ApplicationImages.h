#pragma once
// The application's named images: the window layer's collection (manifest, icon theme, stand-ins)
// with the detection workflow's bundle images, and the lookup through which the workflow's display
// provider reaches the images it hands out but does not ship (the folder picture, the suggested
// places' icons).

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"
#include "SpecificTools/UI/Images/NamedImages.h"

namespace quorin::app {

// Made on first use; main thread only.
NamedImages& applicationNamedImages();

// Callable on any thread: the images are drawn once, here, on the main thread, at `pixelRatio`.
FileSystemScanLocationDisplayProvider::NamedImageLookup workflowNamedImageLookup(double pixelRatio = 2);

}  // namespace quorin::app
