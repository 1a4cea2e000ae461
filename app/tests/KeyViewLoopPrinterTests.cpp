// The key-view loop the debugging aid logs: Qt's focus chain from the focus widget to a repeat, and
// the widgets Tab can land on.

#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/KeyViewLoopPrinter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quorin {
namespace {

// The window owns the field. Qt appends a new child to the window's focus chain, so the order of
// these calls is the order expected in the list.
QLineEdit* field(QWidget& window, const char* name) {
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(name);
    return edit;
}

// The label and the disabled field belong to the whole chain but are left out of the valid one.
// Both lists end with the first widget repeated, which shows that the loop closes.
TEST(KeyViewLoopPrinterTests, LogsTheWholeChainThenTheWidgetsTabLandsOn) {
    QWidget form;
    form.setObjectName("form");
    form.setWindowTitle("Find Duplicates");
    auto* first = field(form, "first");
    auto* note = new QLabel("note", &form);
    note->setObjectName("note");
    field(form, "second");
    auto* third = field(form, "third");
    // Moving the field on the screen does not move it in the chain.
    third->move(0, 60);
    auto* off = field(form, "off");
    off->setEnabled(false);
    form.show();
    first->setFocus();

    // Nothing has the focus here, so the output has just the window's line, without quotes because
    // it has no object name.
    QWidget unfocused;
    unfocused.setWindowTitle("Other");
    new QLineEdit(&unfocused);

    const QStringList expected{
        "Printing Key View Loop:",
        "\tWindow QWidget \"form\" Find Duplicates",
        "\t\tAll key views",
        "\t\t\tView QLineEdit \"first\"",
        "\t\t\tView QLabel \"note\"",
        "\t\t\tView QLineEdit \"second\"",
        "\t\t\tView QLineEdit \"third\"",
        "\t\t\tView QLineEdit \"off\"",
        "\t\t\tView QWidget \"form\"",
        "\t\t\tView QLineEdit \"first\"",
        "\t\tValid key views",
        "\t\t\tView QLineEdit \"first\"",
        "\t\t\tView QLineEdit \"second\"",
        "\t\t\tView QLineEdit \"third\"",
        "\t\t\tView QLineEdit \"first\"",
        "\tWindow QWidget Other",
    };
    const QStringList lines = KeyViewLoopPrinter::lines({&form, &unfocused});
    // The joined text puts the complete printout into a failure's message.
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace quorin
