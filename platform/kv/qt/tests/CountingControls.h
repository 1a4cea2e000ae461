#pragma once
// Controls that count the writes of their "text" property, which shadows their class's own.

#include <QLabel>
#include <QLineEdit>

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

class CountingLineEdit : public QLineEdit {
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
