#pragma once
// closeWithSheets: answers every sheet open on the window (its visible window-modal dialogs, in
// the order they were made) with its cancel option, then closes the window. A sheet's `finished`
// reports the rejection before the window closes.

class QWidget;

namespace quorin {

void closeWithSheets(QWidget& window);

}  // namespace quorin
