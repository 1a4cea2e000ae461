#pragma once
// What the results browser's tests share: a menu read as lines, and (through the meta-object
// compiler) responders that answer the actions the browser's parts send up the responder chain, as
// its window controllers do.

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <string>
#include <vector>

namespace quorin::app::testing {

// One line per menu entry: "---" for a separator, else the title, then "[off]" when disabled,
// "[x]" when checked and the shortcut, if any.
inline std::vector<std::string> lines(const QMenu& menu) {
    std::vector<std::string> result;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result.push_back("---");
            continue;
        }
        std::string line = action->text().toStdString();
        if (!action->isEnabled()) line += " [off]";
        if (action->isChecked()) line += " [x]";
        if (!action->shortcut().isEmpty()) line += " " + action->shortcut().toString(QKeySequence::PortableText).toStdString();
        result.push_back(line);
    }
    return result;
}

class LinkOpener final : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE void openSpecificationLabelInfo(QObject* sender) { links.push_back(sender->property("tdsLinkName").toString()); }
    QStringList links;
};

}  // namespace quorin::app::testing
