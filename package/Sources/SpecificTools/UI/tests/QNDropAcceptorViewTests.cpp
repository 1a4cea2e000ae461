/*
 * Checks how a URI list becomes local file paths and how a drop zone lying over a button handles
 * drags, drops and clicks. The drag tests build a DropWindow, whose send() delivers synthetic
 * events to the native window, so finding the zone under the pointer is part of what is tested.
 * The zone asks its RecordingDelegate which files it takes and then reports each step, and the
 * tests compare that log with the action and acceptance left on the event. A test that wants a
 * drop to succeed has to fill the delegate's list of accepted paths before the first drag event.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "SpecificTools/UI/Views/DroppedFileUrls.h"
#include "SpecificTools/UI/Views/QNDropAcceptorView.h"

namespace quorin {
namespace {

// Paths are compared as raw bytes because a file name need not be valid UTF-8: %E9 and %FF must
// come out as the single bytes 0xE9 and 0xFF.
TEST(DroppedFileUrlsTests, OnlyLocalFilesArriveByteForByte) {
    struct Case {
        const char* what;
        QByteArray list;
        std::vector<std::string> paths;
    } cases[] = {
        {"two files, CRLF", "file:///home/a/one.txt\r\nfile:///home/a/two%20words.txt\r\n", {"/home/a/one.txt", "/home/a/two words.txt"}},
        {"a name that is not UTF-8", "file:///tmp/caf%E9%FF.txt", {"/tmp/caf\xE9\xFF.txt"}},
        {"localhost and an empty host", "file://localhost/a\nfile://LOCALHOST/b\nfile:/c", {"/a", "/b", "/c"}},
        {"another host", "file://server/share/a", {}},
        {"other schemes", "https://example.org/a\nsmb://server/a\n", {}},
        {"comments and blank lines", "# a comment\n\n  file:///x  \n", {"/x"}},
        {"an encoded NUL", "file:///a%00b", {}},
        {"a relative path", "file:a/b", {}},
        {"query and fragment end the path", "file:///a?b#c\nfile:///d%23e", {"/a", "/d#e"}},
        {"an incomplete escape stays", "file:///50%2", {"/50%2"}},
        {"text", "hello world", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        for (const auto& url : fileUrlsFromUriList(c.list)) paths.push_back(url.native());
        EXPECT_EQ(paths, c.paths);
    }
    const auto folder = fileUrlsFromUriList("file:///home/a/Folder/");
    // Stops the test on a wrong count, since folder[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_TRUE(folder[0].hasDirectoryPath());
}

// Records what the drop acceptor told it; accepts only the files whose names it is given.
struct RecordingDelegate final : QNDropAcceptorViewDelegate {
    // Native paths, matched byte for byte. While the list is empty, every offered file is refused.
    std::vector<std::string> accepted;
    std::vector<std::string> events;
    std::vector<FileUrl> dropped;
    // Filters its own copy of the list and logs nothing, so the expected event sequences in the
    // tests do not show when the zone asks.
    std::vector<FileUrl> acceptableDropURLs(QNDropAcceptorView&, std::vector<FileUrl> urls) override {
        std::erase_if(urls, [&](const FileUrl& u) { return std::find(accepted.begin(), accepted.end(), u.native()) == accepted.end(); });
        return urls;
    }
    void didEnterDragging(QNDropAcceptorView&) override { events.push_back("enter"); }
    void didLeaveDragging(QNDropAcceptorView&) override { events.push_back("leave"); }
    void didDropURLs(QNDropAcceptorView&, const std::vector<FileUrl>& urls) override {
        events.push_back("drop");
        dropped = urls;
    }
    void didPerformDragging(QNDropAcceptorView&) override { events.push_back("perform"); }
};

// The zone covers the left half of a 200 px wide window: a drag at x = 50 is over it, one at x =
// 150 is not.
struct DropWindow {
    DropWindow() {
        window.resize(200, 100);
        button->setGeometry(0, 0, 100, 100);
        zone->setGeometry(0, 0, 100, 100);  // over the button
        zone->setDelegate(delegate);
        window.show();
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Sends a drag event as the window system does, to the window.
    Qt::DropAction send(QEvent::Type type, QPoint at, const QMimeData* data, bool* accepted = nullptr) {
        // The native window exists once the widget has been shown, which the constructor has done
        // by now.
        QWindow* handle = window.windowHandle();
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(handle, &leave);
            // A leave event carries neither position nor action, so this value is a filler and
            // *accepted stays as the caller set it.
            return Qt::IgnoreAction;
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(handle, &drop);
            if (accepted) *accepted = drop.isAccepted();
            return drop.dropAction();
        }
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        // QDragEnterEvent derives from QDragMoveEvent, so one reference serves both kinds, and the
        // event keeps the type it was constructed with.
        QDragMoveEvent& event = type == QEvent::DragEnter ? enter : move;
        QCoreApplication::sendEvent(handle, &event);
        if (accepted) *accepted = event.isAccepted();
        return event.dropAction();
    }

    // Declared first because the two children take its address. The zone is created after the
    // button and is therefore stacked above it.
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Beneath"), &window);
    QNDropAcceptorView* zone = new QNDropAcceptorView(&window);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The caller owns the result and must keep it alive while events that point to it are being sent.
QMimeData* files(const QByteArray& list) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kUriListMimeType), list);
    return data;
}

// The source offers copy and move, and the zone settles on copy. The delegate lets one of the two
// files through, so one URL is held during the drag and the same one is delivered by the drop.
TEST(QNDropAcceptorViewTests, TwoFilesOfWhichOneIsAcceptedAreCopiedAndReported) {
    DropWindow w;
    w.delegate->accepted = {"/data/keep\xE9.jpg"};
    std::unique_ptr<QMimeData> data(files("file:///data/keep%E9.jpg\r\nfile:///data/other.jpg\r\n"));
    bool accepted = false;
    EXPECT_EQ(w.send(QEvent::DragEnter, {50, 50}, data.get(), &accepted), Qt::CopyAction);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(w.zone->droppingURLs().size(), 1u);
    EXPECT_EQ(w.zone->droppingURLs()[0].native(), "/data/keep\xE9.jpg");
    w.send(QEvent::DragMove, {60, 50}, data.get());
    EXPECT_EQ(w.send(QEvent::Drop, {60, 50}, data.get(), &accepted), Qt::CopyAction);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(w.delegate->dropped.size(), 1u);
    EXPECT_EQ(w.delegate->dropped[0].native(), "/data/keep\xE9.jpg") << "byte for byte";
    // The drop ends the drag, so the zone lets go of its URLs; the delegate has received them
    // through didDropURLs.
    EXPECT_TRUE(w.zone->droppingURLs().empty());
    EXPECT_EQ(w.delegate->events, (std::vector<std::string>{"enter", "drop", "perform"}));
}

TEST(QNDropAcceptorViewTests, DraggedTextIsRefusedButTheDelegateHearsEveryStep) {
    DropWindow w;
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    // Starts as the opposite of the expected result, so the check fails if the event's state is
    // not written back.
    bool accepted = true;
    EXPECT_EQ(w.send(QEvent::DragEnter, {50, 50}, &text, &accepted), Qt::IgnoreAction);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(w.zone->droppingURLs().empty());
    w.send(QEvent::DragLeave, {}, &text);
    w.send(QEvent::DragEnter, {50, 50}, &text);
    // With no acceptable file the drop skips didDropURLs, yet didPerformDragging still closes the
    // sequence.
    EXPECT_EQ(w.send(QEvent::Drop, {50, 50}, &text, &accepted), Qt::IgnoreAction);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(w.delegate->events, (std::vector<std::string>{"enter", "leave", "enter", "perform"}));
}

TEST(QNDropAcceptorViewTests, DragsElsewhereAndDisabledZonesAreLeftToTheWindow) {
    DropWindow w;
    w.delegate->accepted = {"/a"};
    std::unique_ptr<QMimeData> data(files("file:///a"));
    w.send(QEvent::DragEnter, {150, 50}, data.get());
    EXPECT_TRUE(w.delegate->events.empty()) << "outside the zone";
    // The drag began outside the zone, so this move is its first contact and has to count as
    // entering.
    w.send(QEvent::DragMove, {50, 50}, data.get());
    EXPECT_EQ(w.delegate->events, std::vector<std::string>{"enter"});
    EXPECT_EQ(w.zone->droppingURLs().size(), 1u);

    // Disabling in the middle of a drag acts like a leave: the held URLs are dropped and the
    // delegate is told. The move and drop that follow add nothing to the log.
    w.zone->setEnabled(false);
    EXPECT_TRUE(w.zone->droppingURLs().empty());
    bool accepted = true;
    w.send(QEvent::DragMove, {55, 50}, data.get());
    w.send(QEvent::Drop, {55, 50}, data.get(), &accepted);
    EXPECT_FALSE(accepted) << "a disabled zone takes no drop";
    EXPECT_EQ(w.delegate->events, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_TRUE(w.delegate->dropped.empty());

    w.zone->setEnabled(true);
    // Enabling twice must not make one drag count twice. The expected two entries are the one
    // before the zone was disabled and the one after.
    w.zone->setEnabled(true);
    w.send(QEvent::DragEnter, {50, 50}, data.get());
    EXPECT_EQ(std::count(w.delegate->events.begin(), w.delegate->events.end(), "enter"), 2) << "registered once";
}

TEST(QNDropAcceptorViewTests, AClickOnTheZoneReachesTheButtonBeneath) {
    DropWindow w;
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    // The click goes to the native window, so Qt chooses the receiver. The zone lies on top and
    // must be passed over in that choice, which childAt confirms below.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(w.window.childAt(50, 50), w.button);
}

}  // namespace
}  // namespace quorin
