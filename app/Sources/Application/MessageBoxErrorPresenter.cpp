#include "app/Sources/Application/MessageBoxErrorPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace quorin::app {

namespace {

std::vector<std::string> recoveryOptions(const Error& error) {
    if (const auto* value = error.info(Error::kLocalizedRecoveryOptionsKey)) {
        if (const auto* options = std::get_if<std::vector<std::string>>(value); options && !options->empty()) {
            return *options;
        }
    }
    return {"OK"};
}

}  // namespace

std::function<void()> MessageBoxErrorPresenter::present(const Error& error, QObject* window,
                                                        std::function<void(int)> answered) {
    auto* parent = qobject_cast<QWidget*>(window);
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(error.description()));
    box->setInformativeText(QString::fromStdString(error.infoString(Error::kLocalizedRecoverySuggestionKey)));
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }

    auto options = recoveryOptions(error);
    std::vector<QAbstractButton*> buttons;
    for (std::size_t index = 0; index < options.size(); ++index) {
        // Roles only place the buttons; which one was chosen is read from the button itself.
        auto role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        auto* button = box->addButton(QString::fromStdString(options[index]), role);
        button->setObjectName(QStringLiteral("recoveryOption%1").arg(index));
        buttons.push_back(button);
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));

    // A box closed without a button (Escape, the window's close) answers the first option, as
    // one taken away does.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)] {
        int code = kFirstButtonReturn;
        auto chosen = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        if (chosen != buttons.end()) code += static_cast<int>(chosen - buttons.begin());
        answered(code);
    });
    lastBox_ = box;
    // open() makes the box window-modal; without a window it would then block nothing.
    if (parent) {
        box->open();
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }

    QPointer<QMessageBox> guarded(box);
    return [guarded] {
        // The recovery record may withdraw the error from any thread; the box is closed on its own.
        if (auto* open = guarded.data()) {
            QMetaObject::invokeMethod(open, [guarded] {
                if (guarded) guarded->done(kFirstButtonReturn);
            });
        }
    };
}

}  // namespace quorin::app
