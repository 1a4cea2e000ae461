/*
 * Collects the visible sheets among the window's direct child dialogs, rejects them one by one and
 * closes the window last.
 */
#include "Tools/UI/WindowExtensions.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quorin {

void closeWithSheets(QWidget& window) {
    // These pointers turn null when a dialog is deleted, so the loop below can skip it.
    std::vector<QPointer<QDialog>> sheets;
    for (QDialog* dialog : window.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool sheet = dialog->windowModality() == Qt::WindowModal || dialog->windowType() == Qt::Sheet;
        if (sheet && dialog->isVisible()) sheets.emplace_back(dialog);
    }
    // A sheet's answer may close or delete the others.
    for (const auto& sheet : sheets) {
        if (sheet && sheet->isVisible()) sheet->reject();
    }
    window.close();
}

}  // namespace quorin
