/*
 * Checks how files are revealed in a file manager and opened, with a fake file manager on D-Bus
 * and a fake opener recording what arrives. The reveal's outcome comes later, so the tests run the
 * event loop until it is recorded. Where nothing should arrive, they run it briefly before
 * checking that the records are empty.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <vector>

#include "SpecificTools/tests/dbus/FakeFileManager.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::app {
namespace {

using quorin::testing::FakeFileManager;
using quorin::testing::spinEventLoopUntil;

// Records what would have opened with its default application.
struct FakeOpener {
    // The opener is shared by the whole process and this one captures the object, so the
    // destructor has to put the earlier one back.
    FakeOpener() {
        previous = setFileOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~FakeOpener() { setFileOpener(previous); }
    std::vector<QUrl> opened;
    FileOpener previous;
};

// Gives an unwanted call 50 ms to arrive; an emptiness check made at once could pass too early.
void spinBriefly() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Folder {
    xdg::TemporaryFolder root{"reveal"};
    // Accessible, as a location the user gave is.
    FileUrl place(const std::string& name, const char* contents, mode_t mode = 0644) const {
        const auto path = root.path() / name;
        std::ofstream(path) << contents;
        ::chmod(path.c_str(), mode);
        return accessible(FileUrl::fromNative(path.native(), false));
    }
    // The URL serves as its own access URL; without one, reveal and open both refuse, as the last
    // test shows.
    static FileUrl accessible(FileUrl url) {
        url.setSecureAccessURL(url);
        return url;
    }
};

TEST(FileManagerRevealTests, ANameThatIsNotUtf8IsRevealedByItsExactUri) {
    FakeFileManager manager;
    ASSERT_TRUE(manager.ownsService());
    FakeOpener opener;
    Folder folder;
    const std::string name = "caf\xE9 #1 \xFF.txt";
    const FileUrl url = folder.place(name, "x");

    ASSERT_TRUE(revealInFileManager(url));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !manager.shown.empty(); }));
    ASSERT_EQ(manager.shown.front().size(), 1);
    // A percent-encoded URI is plain ASCII, so the conversion loses nothing. Byte E9 becomes %E9,
    // the space %20 and the # sign %23.
    const QByteArray uri = manager.shown.front().front().toLatin1();
    EXPECT_TRUE(uri.endsWith("/caf%E9%20%231%20%FF.txt")) << uri.toStdString();
    EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7)).toStdString(), url.path().native()) << "the path's bytes, exactly";
    spinBriefly();
    EXPECT_TRUE(opener.opened.empty());
}

TEST(FileManagerRevealTests, WithoutAFileManagerTheFolderThatHoldsTheItemOpens) {
    // No fake file manager is created here, so the reveal has to fall back to the opener, which
    // gets the folder with a closing slash and not the photo.
    FakeOpener opener;
    Folder folder;
    const FileUrl url = folder.place("photo.jpg", "x");
    ASSERT_TRUE(revealInFileManager(url));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !opener.opened.empty(); }));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened.front().toEncoded(), QByteArray("file://") + QByteArray::fromStdString(folder.root.path().native()).toPercentEncoding("/") + "/");
}

TEST(FileManagerRevealTests, SafeOpenOpensOnlyPlainFilesAndRevealsWhatCouldRun) {
    FakeFileManager manager;
    ASSERT_TRUE(manager.ownsService());
    FakeOpener opener;
    Folder folder;
    // The launcher has the ordinary mode 0644, so it must be recognised by something other than an
    // execute permission.
    struct Case {
        const char* name;
        FileUrl url;
        bool opens;
    } cases[] = {
        {"a plain file", folder.place("notes.txt", "x"), true},
        {"a script", folder.place("run.sh", "#!/bin/sh\n", 0755), false},
        {"a launcher", folder.place("app.desktop", "[Desktop Entry]\n"), false},
        {"a folder", Folder::accessible(FileUrl::fromNative(folder.root.path().native(), true)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.shown.clear();
        opener.opened.clear();
        ASSERT_TRUE(openSafely(c.url));
        if (c.opens) {
            // An opened file is recorded by the time openSafely returns, while a reveal needs the
            // event loop to run first.
            ASSERT_EQ(opener.opened.size(), 1u);
            EXPECT_EQ(opener.opened.front().toEncoded(), fileURIOfPath(c.url.path()));
            spinBriefly();
            EXPECT_TRUE(manager.shown.empty());
        } else {
            ASSERT_TRUE(spinEventLoopUntil([&] { return !manager.shown.empty(); }));
            EXPECT_TRUE(opener.opened.empty());
        }
    }
}

TEST(FileManagerRevealTests, NothingHappensWhenAccessDoesNotBegin) {
    FakeFileManager manager;
    FakeOpener opener;
    Folder folder;
    FileUrl url = folder.place("notes.txt", "x");
    // Removing the access URL is the one change to a file that would otherwise open, so both
    // refusals come from it.
    url.setSecureAccessURL(std::nullopt);
    EXPECT_FALSE(revealInFileManager(url));
    EXPECT_FALSE(openSafely(url));
    spinBriefly();
    EXPECT_TRUE(manager.shown.empty());
    EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace quorin::app
