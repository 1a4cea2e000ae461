#pragma once
// The application icon as the desktop shows it: the icon of every window that has none of its own
// (the taskbar and the window switcher show it). Main thread only.

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/IconAnimation/ApplicationIconSink.h"

namespace quorin::app {

class WindowApplicationIconSink final : public ApplicationIconSink {
public:
    void setApplicationIconImage(const QImage& image) override;
};

}  // namespace quorin::app
