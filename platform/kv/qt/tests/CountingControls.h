#pragma once
// A label that counts the writes of its "text" property, which shadows its class's own.

#include <QLabel>

namespace quorin::kv::qt::testing {

class CountingLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setCountedText)
public:
    void setCountedText(const QString& text) {
        ++writes;
        setText(text);
    }
    int writes = 0;
};

}  // namespace quorin::kv::qt::testing
