#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/FrameTimer.h"
#include "SpecificTools/UI/TestKit/MainThreadStallProbe.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"

namespace quorin::testkit {
namespace {

// A small form: a named field, a named button, an icon-only button nobody named, and a label.
struct Form {
    Form() {
        auto* layout = new QVBoxLayout(&window);
        field->setObjectName("name");
        field->setAccessibleName("Name");
        ok->setObjectName("ok");
        nameless->setIcon(QIcon());
        layout->addWidget(new QLabel(QStringLiteral("Your name")));
        layout->addWidget(field);
        layout->addWidget(ok);
        layout->addWidget(nameless);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QLineEdit* field = new QLineEdit;
    QPushButton* ok = new QPushButton(QStringLiteral("OK"));
    QPushButton* nameless = new QPushButton;
};

TEST(WindowTestKitTests, TheAuditFlagsANamelessButtonAndFollowsTheTabChain) {
    Form form;
    EXPECT_EQ(tabChain(form.window), (std::vector<QWidget*>{form.field, form.ok, form.nameless}));
    const auto findings = auditKeyboardAccess(form.window);
    ASSERT_EQ(findings.size(), 2u) << describe(findings).toStdString();
    EXPECT_EQ(findings[0].widget, form.nameless);
    EXPECT_EQ(findings[0].problem, QStringLiteral("no accessible name"));
    EXPECT_EQ(findings[1].widget, form.nameless);
    EXPECT_EQ(findings[1].problem, QStringLiteral("no object name"));
    EXPECT_TRUE(describe(findings).contains(QStringLiteral("QPushButton '': no accessible name")));

    form.nameless->setObjectName("more");
    form.nameless->setAccessibleName("More actions");
    EXPECT_TRUE(auditKeyboardAccess(form.window).empty());
    form.ok->setFocusPolicy(Qt::NoFocus);
    EXPECT_EQ(tabChain(form.window), (std::vector<QWidget*>{form.field, form.nameless}));
}

TEST(WindowTestKitTests, WidgetsRenderAtTheRatioAskedFor) {
    QWidget widget;
    widget.resize(30, 20);
    widget.setAutoFillBackground(true);
    widget.setPalette(QPalette(Qt::cyan));
    for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(widget, ratio);
        EXPECT_EQ(image.size(), QSize(30, 20) * ratio);
        EXPECT_EQ(image.devicePixelRatio(), ratio);
        EXPECT_EQ(colorAt(image, {29.5, 19.5}), QColor(Qt::cyan));
    }
}

TEST(WindowTestKitTests, FrameTimesAndPercentiles) {
    EXPECT_EQ(percentile({}, 50), 0);
    EXPECT_EQ(percentile({5, 1, 3, 2, 4}, 50), 3);
    EXPECT_EQ(percentile({5, 1, 3, 2, 4}, 99), 5);
    EXPECT_EQ(percentile({5, 1, 3, 2, 4}, 20), 1);

    QLabel label;
    label.resize(80, 20);
    std::vector<int> steps;
    const auto times = measureFrames(label, 5, [&](int step) {
        steps.push_back(step);
        label.setText(QString::number(step));
    });
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(times.microseconds.size(), 5u);
    EXPECT_LE(times.p50, times.p99);
}

TEST(WindowTestKitTests, TheStallProbeSeesTheMainThreadHeldUp) {
    MainThreadStallProbe probe(std::chrono::milliseconds(1));
    probe.start();
    // Wait for a ping to be on its way, then keep the main thread from running it.
    for (int i = 0; i < 1000 && !probe.pingPending(); ++i) QThread::msleep(1);
    ASSERT_TRUE(probe.pingPending());
    QThread::msleep(30);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const auto report = probe.stop();
    ASSERT_FALSE(report.waitsMs.empty());
    EXPECT_GE(report.maxMs, 30) << "the held ping waited at least as long as the main thread slept";
    EXPECT_GE(report.maxMs, report.p99Ms);
}

}  // namespace
}  // namespace quorin::testkit
