/*
 * Exercises the preview panes of the duplicates list against real files in temporary folders and
 * real shown windows. A test usually builds entries, wraps them into a model, gives that to a pane
 * inside a window, and checks which preview view the pane made and what it shows. File contents
 * and folder listings arrive asynchronously, so tests spin the event loop until loading or listing
 * ends before they look. Several pieces of state are process-wide (the preview generator, idle
 * content views, the similars tip, the file opener, the services locator), so a test that changes
 * one has to leave it fit for the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "SpecificTools/UI/Specifications/SpecificationsView.h"
#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/tests/StandInFileIcons.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/DuplicatePreviewViewController.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/Application/ApplicationServicesLocator.h"
#include "app/Sources/Application/Providers/tests/ProvidersTestSupport.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"
#include "app/tests/SelectionStateTestGroup.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::app {
namespace {

using quorin::testing::spinEventLoopUntil;

// Files of the previews, accessible as locations the user gave are.
struct Files {
    // Shared root of the files a test makes. Paths handed to the helpers below are relative to it.
    xdg::TemporaryFolder root{"preview"};
    // The stream is a temporary, closed at the end of its statement, so the contents are on disk
    // before the URL is built. A name may hold a subfolder, as in "album/a.txt", but that folder
    // must have been made first: the stream does not create it and the failure would go unnoticed
    // here.
    FileUrl place(const std::string& name, const std::string& contents = "x") const {
        std::ofstream(root.path() / name) << contents;
        return accessible(FileUrl::fromNative((root.path() / name).native(), false));
    }
    // Both the trailing slash and the true flag mark the URL as a directory. Missing parent
    // folders are created too, and an existing folder is no error.
    FileUrl folder(const std::string& name) const {
        std::filesystem::create_directories(root.path() / name);
        return accessible(FileUrl::fromNative((root.path() / name).native() + "/", true));
    }
    // Makes the URL its own secure access URL, which is what SafePreviewItem::make needs to return
    // an item. The URL is taken by value, so the caller's copy stays unchanged. Tests that need a
    // file without access clear this field again with std::nullopt.
    static FileUrl accessible(FileUrl url) {
        url.setSecureAccessURL(url);
        return url;
    }
};

// The previews' images come from the generator the process installs; these tests install one
// drawing stand-in icons and reading no thumbnail cache.
class ListViewPreviewTests : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one generator and one empty thumbnail
    // folder.
    static void SetUpTestSuite() {
        noThumbnails = new xdg::TemporaryFolder("preview-thumbnails");
        installDisplayPreviewGenerator(std::make_shared<FilePreviewGenerator>(std::make_shared<uitest::StandInFileIcons>(), noThumbnails->path()));
    }
    // The order matters. The generator is uninstalled first so that no new work starts with it,
    // then running pool work is waited for, then the events it queued are delivered. The idle
    // content views go while the application still exists, and the thumbnail folder is deleted
    // last, when no worker can still be looking into it.
    static void TearDownTestSuite() {
        installDisplayPreviewGenerator(nullptr);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        FilePreviewView::dropIdleContentViews();
        delete noThumbnails;
    }
    // A raw pointer, so that the folder goes at suite teardown and not during static destruction
    // after main.
    static inline xdg::TemporaryFolder* noThumbnails = nullptr;

    // GoogleTest builds a new fixture object for each test, so each test starts with its own
    // folder and names such as "a.txt" cannot collide.
    Files files;
};

// Sets itemURL and url to the same location; std::nullopt gives an entry that cannot be previewed.
// Two calls with equal arguments give two distinct objects, which matters where tests compare
// items by pointer.
PreviewEntryPtr entry(std::optional<FileUrl> itemURL, bool isFolder = false, std::optional<QString> name = std::nullopt) {
    auto made = std::make_shared<PreviewEntry>();
    made->itemURL = itemURL;
    made->url = itemURL;
    made->isFolder = isFolder;
    made->name = std::move(name);
    return made;
}

// Wraps the entries in a newly allocated list, so two calls with the same entries give models that
// are equal in content but not the same pointer. An empty list gives a model that is not null,
// which is a separate case from nullptr.
PreviewModel modelOf(std::vector<PreviewEntryPtr> entries) { return std::make_shared<const std::vector<PreviewEntryPtr>>(std::move(entries)); }

// A shown window holding a pane.
template <typename Pane>
struct PaneRig {
    // The pane is created by its member initialiser before the constructor body runs, and adding
    // it to the layout makes the window its parent. The window therefore deletes it, and the pane
    // pointer is valid as long as the rig lives. Anything a pane's callbacks refer to should be
    // declared before the rig, so that it is destroyed later.
    QWidget window;
    Pane* pane = new Pane;
    PaneRig() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(420, 360);
        window.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The count may be absent, so callers use value_or(0) and treat a URL without a count as one held
// zero times.
std::optional<std::int64_t> accessCount(const FileUrl& url) {
    return TZURLsAccessController::defaultURLsAccessController().proposesCount(url);
}

// The count is compared with its value beforehand, not with zero, so the test does not depend on
// what else holds the file. The inner scope ends the item's life, which must bring the count back
// down by one.
TEST_F(ListViewPreviewTests, ASafeItemHoldsAccessExactlyWhileItExistsAndIsNoneWithoutAccess) {
    const FileUrl url = files.place("a.txt");
    const auto before = accessCount(url).value_or(0);
    {
        auto item = SafePreviewItem::make(url);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->previewItemURL(), url);
        EXPECT_EQ(accessCount(url).value_or(0), before + 1);
    }
    EXPECT_EQ(accessCount(url).value_or(0), before);

    // The same existing file with its secure access URL cleared: the missing access alone is what
    // makes the item impossible.
    FileUrl unreachable = url;
    unreachable.setSecureAccessURL(std::nullopt);
    EXPECT_FALSE(SafePreviewItem::make(unreachable));
}

TEST_F(ListViewPreviewTests, ThePreviewViewsClassFollowsTheModel) {
    const FileUrl file = files.place("a.jpg");
    const FileUrl folder = files.folder("sub");
    // A null className means that no view is expected. The cases keep a null model apart from an
    // empty one, although both give no view.
    struct Case {
        const char* name;
        PreviewModel model;
        PreviewViewKind kind;
        const char* className;
    } cases[] = {
        {"no model", nullptr, PreviewViewKind::none, nullptr},
        {"empty", modelOf({}), PreviewViewKind::none, nullptr},
        {"a file", modelOf({entry(file)}), PreviewViewKind::file, "quorin::app::FilePreviewView"},
        {"no preview location", modelOf({entry(std::nullopt)}), PreviewViewKind::fileType, "quorin::app::FileTypePreviewView"},
        {"a folder", modelOf({entry(folder, true)}), PreviewViewKind::folder, "quorin::app::FolderPreviewView"},
        {"two", modelOf({entry(file), entry(folder, true)}), PreviewViewKind::multipleSelection,
         "quorin::app::MultipleSelectionPreviewView"},
    };
    // One pane goes through all the cases, so the test also covers the change from one kind of
    // view to another and not just the first model.
    PaneRig<PreviewViewController> rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The free function is checked apart from the pane, so a failure tells a wrong choice of
        // kind from a wrong view built for the right kind.
        EXPECT_EQ(previewViewKindForModel(c.model), c.kind);
        rig.pane->setModel(c.model);
        if (!c.className) {
            EXPECT_EQ(rig.pane->previewView(), nullptr);
            continue;
        }
        ASSERT_NE(rig.pane->previewView(), nullptr);
        // Compares the exact class name; a qobject_cast would also accept a subclass.
        EXPECT_STREQ(rig.pane->previewView()->metaObject()->className(), c.className);
        EXPECT_EQ(rig.pane->previewView()->parentWidget(), &rig.pane->previewContainerView());
    }
}

// The pane tells models apart by pointer: setting the same one again is no change, while a new
// list with equal entries counts as a new selection and gets a new view.
TEST_F(ListViewPreviewTests, TheSameModelKeepsTheViewAnEqualOneReplacesItAndAHiddenWindowPreviewsNothing) {
    const FileUrl file = files.place("b.jpg");
    PaneRig<PreviewViewController> rig;
    const auto model = modelOf({entry(file)});
    rig.pane->setModel(model);
    const GenericPreviewView* first = rig.pane->previewView();
    ASSERT_TRUE(first);
    ASSERT_TRUE(rig.pane->safePreviewItem());
    EXPECT_EQ(first->previewItem(), rig.pane->safePreviewItem()) << "the item held with access";

    rig.pane->setModel(model);
    EXPECT_EQ(rig.pane->previewView(), first) << "the very same model";
    rig.pane->setModel(modelOf({entry(file)}));
    EXPECT_NE(rig.pane->previewView(), nullptr);
    EXPECT_NE(rig.pane->previewView(), first) << "an equal model is another selection";

    // Without access the entry itself is the item.
    FileUrl unreachable = file;
    // With access cleared there is no SafePreviewItem to hold, so the view is given the very entry
    // from the model.
    unreachable.setSecureAccessURL(std::nullopt);
    const auto own = entry(unreachable);
    rig.pane->setModel(modelOf({own}));
    EXPECT_FALSE(rig.pane->safePreviewItem());
    EXPECT_EQ(rig.pane->previewView()->previewItem(), own);

    // The steps build on each other: "restored" undoes "minimised", and "shown again" undoes
    // "hidden". Changing their order changes what they test.
    struct Step {
        const char* name;
        std::function<void(QWidget&)> act;
        bool itemShown;
    } steps[] = {
        {"minimised", [](QWidget& w) { w.setWindowState(Qt::WindowMinimized); }, false},
        {"restored", [](QWidget& w) { w.setWindowState(Qt::WindowNoState); w.show(); }, true},
        {"hidden", [](QWidget& w) { w.hide(); }, false},
        {"shown again", [](QWidget& w) { w.show(); }, true},
    };
    // Goes back to the model with access, since the pane was last given the entry without it.
    rig.pane->setModel(model);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(rig.window);
        // Lets window events still in the queue reach the pane before its item is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.pane->previewView()->previewItem() != nullptr, step.itemShown);
        // The preview panel zooms from the container on screen, from nowhere off screen.
        if (step.itemShown) {
            EXPECT_EQ(rig.pane->sourceFrameOnScreenForPreviewPanel().size(), rig.pane->previewContainerView().size());
        } else if (rig.window.isHidden()) {
            // Reached for the hidden window but not for the minimised one, which isHidden() does
            // not report as hidden.
            EXPECT_TRUE(rig.pane->sourceFrameOnScreenForPreviewPanel().isEmpty());
        }
    }
}

TEST_F(ListViewPreviewTests, FilePreviewsHideWhileTheSimilarsTipIsUpAndOneMadeMeanwhileStartsHidden) {
    PaneRig<PreviewViewController> rig;
    rig.pane->setModel(modelOf({entry(files.place("c.jpg"))}));
    QWidget* view = rig.pane->previewView();
    ASSERT_TRUE(view->isVisible());

    // The tip's state is set through a static call and reaches views that already exist. It must
    // be false again at the end, or file previews of later tests would start hidden.
    SimilarsTipVisibility::setVisible(true);
    EXPECT_FALSE(view->isVisible());
    // Created while the tip is up and outside the pane, to show that a new view picks up the
    // current state and also follows the later change.
    FilePreviewView madeMeanwhile;
    EXPECT_TRUE(madeMeanwhile.isHidden());
    SimilarsTipVisibility::setVisible(false);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(madeMeanwhile.isHidden());
}

// Covers the ways a file preview can end: text, or an icon with the file's name. The view reports
// loading right after the model is set, and the answer is delivered later through the event loop.
TEST_F(ListViewPreviewTests, AFileShowsItsTextHeadOrItsPictureAndNameWithoutBlockingAndStaleAnswersAreDropped) {
    // A sparse file far larger than the text shown: only its head is read, its long line cut.
    const FileUrl big = files.place("big.txt", "first line\n" + std::string(100 * 1024, 'x'));
    // Grows the file to 200 MiB with a hole that takes almost no disk space. The written part is
    // 11 bytes of "first line\n" and 102,400 times "x", so it is longer than a 65,536 byte head:
    // the head ends inside the run of "x" and none of the NUL bytes after it are read.
    ASSERT_EQ(::truncate(big.c_str(), 200ll * 1024 * 1024), 0);
    // A file of 1 MiB that consists of NUL bytes. Its name says text, so it is the contents that
    // must turn it into an icon and name.
    const FileUrl hole = files.place("hole.txt", "");
    ASSERT_EQ(::truncate(hole.c_str(), 1024 * 1024), 0);
    const FileUrl picture = files.place("photo.jpg", "not really a picture");
    const auto fifoPath = files.root.path() / "pipe.txt";
    // Opening a FIFO for reading blocks until a writer comes, and there is none here. A preview
    // that opened it would hang a pool thread and the wait for loading below would fail. It is
    // made with mkfifo and not with place(), which would create a regular file.
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0644), 0);
    const FileUrl fifo = Files::accessible(FileUrl::fromNative(fifoPath.native(), false));

    struct Case {
        const char* name;
        FileUrl url;
        bool isText;
        QString text;
    } cases[] = {
        {"a text file's first 64 KiB", big, true, QStringLiteral("first line\n")},
        {"a head of NUL bytes is no text", hole, false, QStringLiteral("hole.txt")},
        {"an image that does not decode: the type icon and the name", picture, false, QStringLiteral("photo.jpg")},
        {"a FIFO named as text is never opened: its icon and name", fifo, false, QStringLiteral("pipe.txt")},
    };
    PaneRig<PreviewViewController> rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.pane->setModel(modelOf({entry(c.url)}));
        auto* view = qobject_cast<FilePreviewView*>(rig.pane->previewView());
        ASSERT_TRUE(view);
        // Would fail if the content were read inside setModel, because no event has been processed
        // since.
        EXPECT_TRUE(view->isLoading()) << "the content is read off the main thread";
        ASSERT_TRUE(spinEventLoopUntil([&] { return !view->isLoading(); }));
        const FileContentView& content = view->underlyingPreviewView();
        EXPECT_EQ(content.showsText(), c.isText);
        if (c.isText) {
            // For the big file this is "first line\n", then 2,000 of the 65,525 "x" in the head,
            // then an ellipsis (U+2026) for the cut. The short first line is left whole, so the
            // limit applies to a line and not to the text.
            EXPECT_EQ(content.text(), c.text + QString(2000, u'x') + QChar(0x2026)) << "a line cut at 2,000 characters";
        } else {
            EXPECT_EQ(content.name(), c.text);
            EXPECT_TRUE(content.hasImage());
        }
    }

    // The selection moves on before the first answer lands: only the last item shows.
    rig.pane->setModel(modelOf({entry(picture)}));
    auto* view = qobject_cast<FilePreviewView*>(rig.pane->previewView());
    // The item is set on the view itself. Through the pane, a new model would bring a new view,
    // and the case of one view whose older request is still running would not arise.
    view->setPreviewItem(entry(big));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !view->isLoading(); }));
    // The view is done once the newer answer has landed, but the older one may still be under way.
    // Waiting for the pool and then delivering its queued events gives the late answer its chance
    // to do harm before the check.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->underlyingPreviewView().showsText()) << "the picture's late answer was dropped";
}

TEST_F(ListViewPreviewTests, AtMostFourIdleContentViewsAreKeptAndTheLastReturnedIsTakenFirst) {
    // Views destroyed by earlier tests may have left idle content views, so the count starts from
    // none.
    FilePreviewView::dropIdleContentViews();
    {
        std::vector<std::unique_ptr<FilePreviewView>> made;
        // Six views alive at once need six content views. When they are destroyed together, two
        // more come back than may be kept, and those must be discarded.
        for (int i = 0; i < 6; ++i) made.push_back(std::make_unique<FilePreviewView>());
        made.clear();
    }
    EXPECT_EQ(FilePreviewView::idleContentViewCount(), FilePreviewView::kMaxIdleContentViews);

    const FileContentView* lastReturned = nullptr;
    {
        auto view = std::make_unique<FilePreviewView>();
        // Kept for its address alone: it is compared below and not dereferenced after its owner is
        // gone.
        lastReturned = &view->underlyingPreviewView();
    }
    FilePreviewView next;
    EXPECT_EQ(&next.underlyingPreviewView(), lastReturned);

    PaneRig<PreviewViewController> rig;
    const FileUrl file = files.place("d.jpg");
    // Each pass makes a new model and so a new view, which sends content views back again and
    // again. The limit must hold under that use too.
    for (int i = 0; i < 50; ++i) rig.pane->setModel(modelOf({entry(file)}));
    EXPECT_LE(FilePreviewView::idleContentViewCount(), FilePreviewView::kMaxIdleContentViews);
}

// First checks the listing function by itself, then the view that runs it in the background.
TEST_F(ListViewPreviewTests, AFolderListsItsVisibleChildrenFlatInCollatedOrderCappedAndAFailedListingClearsTheRows) {
    const FileUrl folder = files.folder("album");
    // The names are chosen for the order: sorting by bytes would put "B2.jpg" first and "b10.jpg"
    // before a "b2.jpg". The byte E9 on its own is not valid UTF-8, so that name must come through
    // unchanged as raw bytes.
    for (const char* name : {"b10.jpg", "B2.jpg", ".hidden", "a.txt", "caf\xE9.txt"}) files.place(std::string("album/") + name);
    files.folder("album/inner");
    files.place("album/inner/deep.txt");

    const auto listing = FolderPreviewView::listFolder(folder);
    ASSERT_FALSE(listing.failed);
    std::vector<std::string> names;
    for (const auto& row : listing.rows) names.push_back(row.url.lastPathComponent());
    // Case is ignored and digits compare as numbers, so B2 comes before b10. The hidden file is
    // left out, and "inner" is listed without its "deep.txt".
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "B2.jpg", "b10.jpg", "caf\xE9.txt", "inner"}));
    EXPECT_TRUE(listing.rows.back().url.hasDirectoryPath());
    EXPECT_EQ(listing.notShown, 0);

    // With a limit of 2, five visible children give two rows and notShown 3. Hidden files do not
    // count towards it.
    const auto capped = FolderPreviewView::listFolder(folder, 2);
    EXPECT_EQ(capped.rows.size(), 2u);
    EXPECT_EQ(capped.notShown, 3);
    // A folder that does not exist is reported through the failed flag, which tells it from an
    // empty folder.
    EXPECT_TRUE(FolderPreviewView::listFolder(FileUrl::fromNative(files.root.path().native() + "/gone/", true)).failed);

    FolderPreviewView view;
    view.setPreviewItem(entry(folder, true));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !view.isListing(); }));
    EXPECT_EQ(view.rows().rowCount(), 5);
    EXPECT_EQ(view.safePreviewURL(), folder);
    EXPECT_EQ(view.rows().rowCount(view.rows().index(4, 0)), 0) << "sub-folders do not expand";

    // An entry without a location starts no listing, so there is nothing to wait for and the five
    // rows stay.
    view.setPreviewItem(entry(std::nullopt));
    EXPECT_FALSE(view.isListing());
    EXPECT_EQ(view.rows().rowCount(), 5) << "an item without a location keeps the rows";

    // The same location is set again after the folder is gone. Unlike the entry without a
    // location, a listing that fails removes the old rows and the URL, so the view does not go on
    // showing children that no longer exist.
    std::filesystem::remove_all(folder.path());
    view.setPreviewItem(entry(folder, true));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !view.isListing(); }));
    EXPECT_EQ(view.rows().rowCount(), 0);
    EXPECT_FALSE(view.safePreviewURL());
}

TEST_F(ListViewPreviewTests, TheGroupPaneTitlesItsGroupsAndDrawsItsBandsAndNamesLoseOnlyTheirLastExtension) {
    PaneRig<EquivalencePreviewViewController> rig;
    auto& pane = *rig.pane;
    const FileUrl file = files.place("e.jpg");
    // A single entry gives its own name as the title; other counts, zero included, give "N
    // Groups". The frame appears hidden for several groups, but not for one or for none.
    struct Case {
        const char* name;
        PreviewModel model;
        QString title;
        bool frameHidden;
        bool hasView;
    } cases[] = {
        {"one group", modelOf({entry(file, false, QStringLiteral("Sea"))}), QStringLiteral("Sea"), false, true},
        {"three groups", modelOf({entry(file), entry(file), entry(file)}), QStringLiteral("3 Groups"), true, true},
        {"none", modelOf({}), QStringLiteral("0 Groups"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.setModel(c.model);
        EXPECT_EQ(pane.titleString(), c.title);
        EXPECT_EQ(pane.equivalenceNameTextField().text(), c.title);
        EXPECT_EQ(pane.frameAppearsHidden(), c.frameHidden);
        EXPECT_EQ(pane.previewView() != nullptr, c.hasView);
    }
    EXPECT_TRUE(pane.differencesInfoContainerView().layout()) << "a slot the differences view can fill";

    QWidget& bands = pane.stackView();
    // A fixed size makes the sampled coordinates below meaningful, whatever size the layout gave
    // the view.
    bands.resize(200, 40);
    QImage image(bands.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // DrawChildren without DrawWindowBackground leaves the white fill in place where nothing is
    // painted, so a value of 255 means untouched.
    bands.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Reads the red channel alone, which is enough to tell white from the darker bands.
    const auto grey = [&](int x, int y) { return qRed(image.pixel(x, y)); };
    EXPECT_EQ(grey(10, 2), 255) << "left of both bands";
    EXPECT_LT(grey(30, 2), 255) << "the wider band, 27 in";
    EXPECT_LT(grey(40, 2), grey(30, 2)) << "darker where the bands overlap";
    EXPECT_LT(grey(40, 6), 255) << "the narrower band reaches further down";
    EXPECT_EQ(grey(30, 6), 255);
    EXPECT_EQ(grey(100, 20), 255);

    // A leading dot does not start an extension, so ".bashrc" stays whole, and "archive.tar.gz"
    // loses ".gz" but keeps ".tar".
    struct Name {
        const char* in;
        const char* out;
    } names[] = {{"sea.jpg", "sea"}, {"archive.tar.gz", "archive.tar"}, {".bashrc", ".bashrc"}, {"README", "README"}};
    for (const Name& n : names) EXPECT_EQ(fileNameWithoutExtension(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
}

// The last character decides the kind: a trailing slash makes a folder cell. The path must not be
// empty, since back() on an empty string is undefined. The test creates nothing on disk for these
// paths.
PathComponentCell cellOf(const char* path) {
    const std::string text(path);
    const bool folder = text.back() == '/';
    const FileUrl url = FileUrl::fromNative(text, folder);
    return locationComponentCell(displayedName(url.lastPathComponent()), url.path(), folder);
}

// The folder comes from the clicked cell if that is a folder, else from the nearest folder cell
// before it, else from the copy's own location. Clicking "sea.jpg", the third cell, thus gives
// "Photos", the second; with "sea.jpg" as the sole cell the search finds nothing and the copy's
// location again gives "Photos".
TEST_F(ListViewPreviewTests, TheWithinFolderItemsActOnTheRightClickedFolderOrOnTheFolderHoldingTheFile) {
    const PathComponentCells cells{cellOf("/Volumes/Disk/"), cellOf("/Volumes/Disk/Photos/"), cellOf("/Volumes/Disk/Photos/sea.jpg")};
    // Copied into an object of its own so that the loop can change allowsSelectAllWithinFolder
    // between cases.
    auto copy = std::make_shared<PreviewEntry>(*entry(FileUrl::fromNative("/Volumes/Disk/Photos/sea.jpg", false)));
    copy->allowsSelectAllWithinFolder = true;
    struct Case {
        const char* name;
        std::optional<PathComponentCell> clicked;
        PathComponentCells cells;
        bool allows;
        std::optional<std::string> folder, shownName;
    } cases[] = {
        {"a folder", cells[0], cells, true, "/Volumes/Disk", "Disk"},
        {"the file: the nearest folder before it", cells[2], cells, true, "/Volumes/Disk/Photos", "Photos"},
        {"off the cells: the copy's folder", std::nullopt, cells, true, "/Volumes/Disk/Photos", "Photos"},
        {"the file alone in the path", cells[2], {cells[2]}, true, "/Volumes/Disk/Photos", "Photos"},
        {"a similar group", cells[1], cells, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copy->allowsSelectAllWithinFolder = c.allows;
        const auto target = withinFolderTarget(*copy, c.clicked, c.cells);
        // Turns the URL into an optional string, so that having no target compares equal to an
        // expected std::nullopt. Folder targets are expected without a trailing slash.
        EXPECT_EQ(target.url ? std::optional(target.url->native()) : std::nullopt, c.folder);
        EXPECT_EQ(target.name ? std::optional(target.name->toStdString()) : std::nullopt, c.shownName);
    }
}

TEST_F(ListViewPreviewTests, TheCopysPaneNamesItsFolderItemsHidesThemWhenCleanedOrSimilarAndOpensThroughTheSafeOpen) {
    const FileUrl photo = files.place("sea.jpg");
    // The callbacks below capture this list and the flag by reference. Both are declared before
    // the rig, so they outlive the pane that may call back.
    std::vector<std::pair<bool, std::string>> asked;
    bool selected = true;
    auto actions = std::make_shared<DuplicatePaneActions>();
    actions->selected = [&] { return selected; };
    actions->setSelected = [&](bool value) { selected = value; };
    actions->withinFolder = [&](bool select, const FileUrl& folder) { asked.emplace_back(select, folder.native()); };
    // Builds an entry for a copy, named after the file. All entries made here share the one set of
    // actions, so state carries over from model to model: once the checkbox has been cleared,
    // later copies are unselected too.
    const auto copyOf = [&](const FileUrl& url, bool cleaned, bool allows) {
        auto made = std::make_shared<PreviewEntry>(*entry(url, false, QString::fromStdString(url.lastPathComponent())));
        made->cleaned = cleaned;
        made->allowsSelectAllWithinFolder = allows;
        made->actions = actions;
        return made;
    };
    PaneRig<DuplicatePreviewViewController> rig;
    auto& pane = *rig.pane;
    EXPECT_EQ(DuplicatePreviewViewController::validationOfPutBack(), 0);

    pane.setModel(modelOf({copyOf(photo, false, true)}));
    EXPECT_EQ(pane.duplicateNameTextField().text(), QStringLiteral("sea.jpg"));
    EXPECT_TRUE(pane.selectionControl().isChecked());
    EXPECT_TRUE(pane.duplicateMissingView().isHidden());
    // The box starts checked because selected() returns true, so one click must send false through
    // setSelected.
    pane.selectionControl().click();
    EXPECT_FALSE(selected);

    const std::string folderName = files.root.path().filename().native();
    // Updates the menu with no cell clicked, so the target falls back to the folder holding the
    // copy, which is the test's root. The items are brought up to date by this call, so it follows
    // each new model whose menu is checked.
    pane.menuNeedsUpdate(std::nullopt);
    EXPECT_TRUE(pane.selectAllWithinFolderItem().isVisible());
    EXPECT_EQ(pane.selectAllWithinFolderItem().text().toStdString(), "Select All Copies Within \"" + folderName + "\"");
    EXPECT_EQ(pane.deselectAllWithinFolderItem().text().toStdString(), "Deselect All Copies Within \"" + folderName + "\"");
    pane.deselectAllWithinFolderItem().trigger();
    ASSERT_EQ(asked.size(), 1u);
    // The false stands for deselecting: both items go through the same callback and differ in that
    // flag.
    EXPECT_EQ(asked[0], std::make_pair(false, files.root.path().native()));

    pane.setModel(modelOf({copyOf(photo, false, false)}));
    pane.menuNeedsUpdate(std::nullopt);
    EXPECT_FALSE(pane.selectAllWithinFolderItem().isVisible()) << "a similar group";

    pane.setModel(modelOf({copyOf(photo, true, true)}));
    pane.menuNeedsUpdate(std::nullopt);
    for (const QAction* action : pane.pathMenu().actions()) {
        EXPECT_FALSE(action->isVisible()) << "a cleaned copy";
        EXPECT_FALSE(action->isEnabled());
    }
    // Triggered directly, past the hidden menu entry. The count stays at the one request made
    // earlier.
    pane.selectAllWithinFolderItem().trigger();
    EXPECT_EQ(asked.size(), 1u) << "nothing within the folder of a cleaned copy";

    std::vector<QUrl> opened;
    // Replaces the process-wide opener with a recorder, so that no real program starts. The
    // recorder refers to a local list, so the previous opener must be put back before the test
    // ends.
    const FileOpener previous = setFileOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // The pane last held a cleaned copy, so an ordinary one is set again before Open is clicked.
    pane.setModel(modelOf({copyOf(photo, false, true)}));
    pane.openButton().click();
    // Handles queued events while the recorder is still installed, so that an opening put off to
    // the event loop is recorded too.
    QCoreApplication::processEvents();
    setFileOpener(previous);
    const auto wasOpened = [&](const FileUrl& url) {
        return std::any_of(opened.begin(), opened.end(), [&](const QUrl& u) { return u.toLocalFile().toStdString() == url.native(); });
    };
    // Through the safe open, whose own tests show a program is revealed, never started.
    EXPECT_TRUE(wasOpened(photo));

    // Tab reaches the selection checkbox and Open, and every control is named.
    const auto chain = testkit::tabChain(rig.window);
    // The controls are looked up in the window's whole tab chain; their order in it is not tested.
    for (QWidget* control : {static_cast<QWidget*>(&pane.selectionControl()), static_cast<QWidget*>(&pane.openButton())})
        EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end()) << control->objectName().toStdString();
    const auto findings = testkit::auditKeyboardAccess(rig.window);
    EXPECT_TRUE(findings.empty()) << testkit::describe(findings).toStdString();

    // Without itemURL nothing can be previewed, though url is still set; without actions there is
    // no selection to change. The pane then shows its missing view and hides the checkbox.
    auto unpreviewable = copyOf(photo, false, true);
    unpreviewable->itemURL.reset();
    unpreviewable->actions = nullptr;
    pane.setModel(modelOf({unpreviewable}));
    EXPECT_FALSE(pane.duplicateMissingView().isHidden());
    EXPECT_TRUE(pane.selectionControl().isHidden());
}

// The pixels of `image` in `area` (device pixels) that differ from `expected` by more than rounding.
int differingPixels(const QImage& image, QPoint origin, const QImage& expected) {
    // Both images are brought to one format first, so channel values can be compared directly.
    const QImage wanted = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            // The expected image must fit inside the shown one at this origin, since reading a
            // pixel outside an image gives no usable value.
            const QRgb a = shown.pixel(origin.x() + x, origin.y() + y), b = wanted.pixel(x, y);
            // Each channel may be off by up to 2: 100 against 102 counts as equal, 100 against 103
            // as different.
            const auto near = [](int u, int v) { return std::abs(u - v) <= 2; };
            if (!near(qRed(a), qRed(b)) || !near(qGreen(a), qGreen(b)) || !near(qBlue(a), qBlue(b)) || !near(qAlpha(a), qAlpha(b)))
                ++differing;
        }
    return differing;
}

// Renders each view at ratios 1 and 2 and compares the result with a picture made for that very
// ratio. A picture made for ratio 1 and stretched would be blurred and so differ at ratio 2.
TEST_F(ListViewPreviewTests, TypeIconsAndThePlaceholderAreDrawnPixelForPixelAtTheRatioTheyArePaintedAt) {
    const FileUrl picture = files.place("sharp.jpg");
    FileTypePreviewView icon;
    icon.setPreviewItem(entry(picture));
    MultipleSelectionPreviewView several;
    const auto generator = installedDisplayPreviewGenerator();
    ASSERT_TRUE(generator);
    struct Case {
        const char* name;
        QWidget* view;
        FittedImageView* image;
        int points;
        // Gives the reference picture for a ratio from the same source the view draws from, which
        // leaves size and placement as the things under test.
        std::function<QImage(double)> expected;
    } cases[] = {
        {"type icon", &icon, &icon.previewImageView(), FileTypePreviewView::kIconPoints,
         [&](double ratio) { return generator->fileIcon(picture.path(), int(FileTypePreviewView::kIconPoints * ratio)); }},
        {"several items", &several, &several.placeholderImageView(), 128,
         [](double ratio) { return applicationNamedImages().image(kMultipleSelectionPlaceholderImage, ratio)->image; }},
    };
    for (const Case& c : cases) {
        c.view->resize(300, 300);
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
            const QImage shown = testkit::renderWidget(*c.view, ratio);
            EXPECT_EQ(c.image->drawnPixelRatio(), ratio);
            const QImage expected = c.expected(ratio);
            // Stops here if the reference itself has the wrong size: the placeholder must be 128
            // pixels wide at ratio 1 and 256 at ratio 2. Otherwise a small reference would let the
            // comparison cover just a part of the drawing.
            ASSERT_EQ(expected.width(), int(c.points * ratio));
            // Where the centred picture starts, in device pixels. For 128 points in a view of 300
            // at ratio 2 this is (300 - 128) / 2 * 2 = 172, so the picture covers pixels 172 to
            // 427 of 600.
            const int origin = int(std::lround((300 - c.points) / 2.0 * ratio));
            EXPECT_EQ(differingPixels(shown, QPoint(origin, origin), expected), 0) << "drawn for the ratio, not scaled up";
        }
    }
}

TEST_F(ListViewPreviewTests, TheEmptyPaneShowsThePlaceholderAndNeverTakesAModel) {
    PaneRig<EmptyPreviewViewController> rig;
    rig.window.setAutoFillBackground(true);
    // The pane ignores what it is given: afterwards it has no model, no preview view and no held
    // item, though the file exists and is accessible.
    rig.pane->setModel(modelOf({entry(files.place("f.jpg"))}));
    EXPECT_FALSE(rig.pane->model());
    EXPECT_EQ(rig.pane->previewView(), nullptr);
    EXPECT_FALSE(rig.pane->safePreviewItem());
    FittedImageView& placeholder = rig.pane->placeholderImageView();
    EXPECT_TRUE(placeholder.hasPicture());
    EXPECT_TRUE(placeholder.isVisible());
    EXPECT_FALSE(placeholder.accessibleName().isEmpty());
    // The placeholder is not larger than its own size; a small pane scales it down.
    rig.window.resize(80, 80);
    const QImage small = testkit::renderWidget(*rig.pane, 1);
    EXPECT_EQ(placeholder.drawnPixelRatio(), 1.0);
    // The search stops at the first pixel that is not fully transparent. It proves that something
    // is drawn at the small size, not what it looks like.
    bool inked = false;
    for (int y = 0; y < small.height() && !inked; ++y)
        for (int x = 0; x < small.width() && !inked; ++x) inked = qAlpha(small.pixel(x, y)) > 0;
    EXPECT_TRUE(inked);
    // Back to the usual size so that the saved picture matches those of the other panes.
    rig.window.resize(420, 360);
    testkit::saveGallery(rig.window, QStringLiteral("preview-empty"));
}

TEST_F(ListViewPreviewTests, ADoubleClickOnAFoldersRowRevealsThatChildWhileAccessToTheFolderIsHeld) {
    const FileUrl folder = files.folder("reveal");
    for (const char* name : {"one.txt", "two.txt"}) files.place(std::string("reveal/") + name);
    QWidget window;
    auto* view = new FolderPreviewView;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Revealed {
        std::string name;
        std::int64_t access;
    };
    std::vector<Revealed> revealed;
    // Takes the access count inside the callback, the one moment at which the access is expected
    // to be held; afterwards it is already released.
    view->setRevealer([&](const FileUrl& child) { revealed.push_back({child.lastPathComponent(), accessCount(folder).value_or(0)}); });
    const auto heldBefore = accessCount(folder).value_or(0);
    view->setPreviewItem(entry(folder, true));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !view->isListing(); }));
    ASSERT_EQ(view->rows().rowCount(), 2);
    // Lays the rows out at once. Without a layout the row's rectangle could still be empty and
    // there would be no place to click.
    view->outlineView().doItemsLayout();

    // Row 1 is "two.txt", since the listing is sorted by name. Using the second row shows that the
    // clicked row counts and not simply the first.
    const QRect second = view->outlineView().visualRect(view->rows().index(1, 0));
    ASSERT_FALSE(second.isEmpty());
    // As a mouse sends it: a click, then the second press as a double click, then its release.
    const auto doubleClick = [&](QPoint at) {
        QWidget* viewport = view->outlineView().viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    };
    doubleClick(second.center());
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0].name, "two.txt");
    EXPECT_GT(revealed[0].access, heldBefore) << "inside the folder's access";
    EXPECT_EQ(accessCount(folder).value_or(0), heldBefore) << "and released after";

    // Off the rows nothing is revealed.
    doubleClick(QPoint(5, view->outlineView().viewport()->height() - 3));
    // Calls the slot directly with an invalid index, which must be ignored like the click beside
    // the rows.
    view->revealSelectedItemInDuplicateFolder(QModelIndex());
    EXPECT_EQ(revealed.size(), 1u);
}

// Builds one line of facts. With developerOnly set, the line counts towards what is shown only in
// developer mode.
SpecificationsItemPtr factLine(std::string title, std::string value, bool developerOnly) {
    return std::make_shared<StringRepresentingSpecificationsItem>(std::move(title), SpecificationValue(std::move(value)), nullptr, 0,
                                                                  developerOnly);
}

TEST_F(ListViewPreviewTests, TheCopysFactsShowTheDeveloperLinesOnlyWhileTheApplicationsPreferenceIsOn) {
    setProcessIdentity();  // the preferences read the edition the program sets first thing
    // Preferences kept in memory, so the test neither reads nor changes the user's own.
    auto controller = providerstest::makeInMemoryController();
    auto locator = std::make_shared<providerstest::PlantedServicesLocating>(controller);
    const auto copy = std::make_shared<PreviewEntry>(*entry(files.place("g.jpg"), false, QStringLiteral("g.jpg")));
    copy->specifications = std::make_shared<Specifications>(
        std::vector<SpecificationsItemPtr>{factLine("Kind", "JPEG image", false), factLine("Inode", "42", true)});
    const auto shownLines = [](DuplicatePreviewViewController& pane) { return pane.specificationsView().sections().size(); };

    // Installed before the pane is built. The inner scope then destroys the pane before the
    // locator is taken away again.
    installApplicationServicesLocator(locator);
    {
        PaneRig<DuplicatePreviewViewController> rig;
        rig.pane->setModel(modelOf({copy}));
        struct Step {
            const char* name;
            // Empty means that the preference is left alone, so the first step checks the default,
            // which is off.
            std::optional<bool> developerMode;
            std::size_t lines;
        } steps[] = {
            {"off", std::nullopt, 1},
            {"turned on", true, 2},
            {"turned off", false, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // Neither a new model nor any event processing follows, so the change has to reach the
            // open pane directly from the preference.
            if (step.developerMode) controller->storage()->setDeveloperMode(*step.developerMode);
            EXPECT_EQ(shownLines(*rig.pane), step.lines);
        }
        rig.pane->setModel(modelOf({entry(std::nullopt)}));
        EXPECT_EQ(shownLines(*rig.pane), 0u) << "an entry without facts";
    }
    installApplicationServicesLocator({});
    // Turned on with no locator installed: a pane built now has no way to learn of it and must
    // fall back to the ordinary lines.
    controller->storage()->setDeveloperMode(true);
    PaneRig<DuplicatePreviewViewController> unbound;
    unbound.pane->setModel(modelOf({copy}));
    EXPECT_FALSE(unbound.pane->specificationsView().isDeveloperMode()) << "no application locator: ordinary lines";
    EXPECT_EQ(shownLines(*unbound.pane), 1u);
}

// Saves pictures of the panes in typical states. Nothing is compared with a reference; the checks
// here just make sure that the contents have loaded.
TEST_F(ListViewPreviewTests, Screenshots) {
    const FileUrl text = files.place("notes.txt", "Shopping\n- bread\n- tea\n");
    const FileUrl picture = files.place("holiday.jpg");
    {
        // place() wrote a single "x" to the file; saving the drawing over it gives a real JPEG,
        // unlike the undecodable pictures of the other tests.
        QImage sunset(320, 200, QImage::Format_RGB32);
        QPainter painter(&sunset);
        QLinearGradient sky(0, 0, 0, 200);
        sky.setColorAt(0, QColor(0xF2, 0x9B, 0x4B));
        sky.setColorAt(1, QColor(0x2C, 0x5A, 0x8C));
        painter.fillRect(sunset.rect(), sky);
        painter.setBrush(QColor(0xFF, 0xE0, 0x6A));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(160, 120), 40, 40);
        // Painting must be finished before the image is saved.
        painter.end();
        ASSERT_TRUE(sunset.save(QString::fromStdString(picture.path().native()), "JPG"));
    }
    const FileUrl folder = files.folder("photos");
    for (const char* name : {"beach.jpg", "notes.txt", "song.mp3"}) files.place(std::string("photos/") + name);
    files.folder("photos/raw");
    struct Shot {
        const char* name;
        PreviewModel model;
    } shots[] = {
        {"preview-text", modelOf({entry(text)})},
        {"preview-image", modelOf({entry(picture)})},
        {"preview-icon", modelOf({entry(std::nullopt)})},
        {"preview-folder", modelOf({entry(folder, true)})},
        {"preview-several", modelOf({entry(text), entry(picture)})},
    };
    PaneRig<PreviewViewController> rig;
    rig.window.setAutoFillBackground(true);
    for (const Shot& shot : shots) {
        rig.pane->setModel(shot.model);
        // Waits for the contents, or the picture would show a pane that is still loading. Kinds
        // that load nothing pass both casts untouched.
        if (auto* file = qobject_cast<FilePreviewView*>(rig.pane->previewView())) {
            ASSERT_TRUE(spinEventLoopUntil([&] { return !file->isLoading(); }));
        }
        if (auto* list = qobject_cast<FolderPreviewView*>(rig.pane->previewView())) {
            ASSERT_TRUE(spinEventLoopUntil([&] { return !list->isListing(); }));
        }
        // An entry without a location is what makes the pane choose the type view. The picture is
        // then set on that view directly, so it has a file type to show while its kind stays the
        // same.
        if (auto* icon = qobject_cast<FileTypePreviewView*>(rig.pane->previewView())) icon->setPreviewItem(entry(picture));
        testkit::saveGallery(rig.window, QString::fromUtf8(shot.name));
    }
    PaneRig<EquivalencePreviewViewController> group;
    group.window.setAutoFillBackground(true);
    auto groupEntry = std::make_shared<PreviewEntry>(*entry(picture, false, QStringLiteral("holiday")));
    groupEntry->selectionGroup =
        std::make_shared<testing::FakeGroup>(2, 3, false, std::make_shared<std::set<SelectionStrategy>>(std::set{SelectionStrategy::automatic}));
    group.pane->setModel(modelOf({groupEntry}));
    auto* groupFile = qobject_cast<FilePreviewView*>(group.pane->previewView());
    ASSERT_TRUE(groupFile);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !groupFile->isLoading(); }));
    testkit::saveGallery(group.window, QStringLiteral("preview-group"));

    PaneRig<DuplicatePreviewViewController> copy;
    copy.window.setAutoFillBackground(true);
    auto copyEntry = std::make_shared<PreviewEntry>(*entry(picture, false, QStringLiteral("holiday.jpg")));
    copyEntry->pathComponents = PathComponents{std::make_shared<FileSystemPathComponent>(std::optional(folder)),
                                               std::make_shared<FileSystemPathComponent>(std::optional(picture))};
    auto actions = std::make_shared<DuplicatePaneActions>();
    // The other callbacks stay empty, which is enough here because nothing is clicked or
    // triggered.
    actions->selected = [] { return true; };
    copyEntry->actions = actions;
    copyEntry->specifications = std::make_shared<Specifications>(
        std::vector<SpecificationsItemPtr>{factLine("Kind", "JPEG image", false), factLine("Size", "24 KB", false)});
    copy.pane->setModel(modelOf({copyEntry}));
    auto* copyFile = qobject_cast<FilePreviewView*>(copy.pane->previewView());
    ASSERT_TRUE(copyFile);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !copyFile->isLoading(); }));
    testkit::saveGallery(copy.window, QStringLiteral("preview-copy"));
}

}  // namespace
}  // namespace quorin::app
