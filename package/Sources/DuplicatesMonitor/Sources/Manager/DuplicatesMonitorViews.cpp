/*
 * Publishes the popover's visibility as a read-only property and builds toggling from the
 * subclass's own isPresented(), show() and hide(), keeping no state here that could disagree with
 * them.
 */
#include "DuplicatesMonitor/Sources/Manager/DuplicatesMonitorViews.h"

#include "platform/kv/PropertyTable.h"

namespace quorin {

const kv::PropertyTable& DuplicatesMonitorMainWindowManager::table() {
    using W = DuplicatesMonitorMainWindowManager;
    static const auto t =
        kv::PropertyTableBuilder<W>().computed<bool>(kIsPresentedKey, [](const W& w) { return w.isPresented(); }).build();
    return t;
}

void DuplicatesMonitorMainWindowManager::toggleWindow(EventSource source) {
    if (isPresented()) {
        hide();
    } else {
        show(source);
    }
}

}  // namespace quorin
