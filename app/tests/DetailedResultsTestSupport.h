#pragma once
// What the results browser's tests share that needs the meta-object compiler: responders that
// answer the actions the browser's parts send up the responder chain, as its window controllers do.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace quorin::app::testing {

class LinkOpener final : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE void openSpecificationLabelInfo(QObject* sender) { links.push_back(sender->property("tdsLinkName").toString()); }
    QStringList links;
};

}  // namespace quorin::app::testing
