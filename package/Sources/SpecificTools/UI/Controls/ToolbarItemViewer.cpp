/*
 * Looks up the widget a toolbar shows for an action, answering null for a null action without
 * asking the toolbar.
 */
#include "SpecificTools/UI/Controls/ToolbarItemViewer.h"

#include <QToolBar>

namespace quorin {

QWidget* tzItemViewer(const QToolBar& toolbar, QAction* item) { return item ? toolbar.widgetForAction(item) : nullptr; }

}  // namespace quorin
