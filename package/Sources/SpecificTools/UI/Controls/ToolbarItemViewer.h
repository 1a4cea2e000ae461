#pragma once
// The view that draws a toolbar item (the preferences window names each for interface
// automation); null when the toolbar has no such item.

class QAction;
class QToolBar;
class QWidget;

namespace quorin {

QWidget* tzItemViewer(const QToolBar& toolbar, QAction* item);

}  // namespace quorin
