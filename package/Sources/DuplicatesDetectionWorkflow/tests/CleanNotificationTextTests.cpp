// What the cleaning notification says happened to the files, when the rules have exceptions for
// some volumes: the most final way any cleaned file went.

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Notifications/NotificationsPresenter.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/tests/NotificationTestDoubles.h"

namespace {

using namespace quorin;

using CleanOption = FileCleaningOption;

// Everything below /mnt/usb is on that volume; the rest on "/".
CleaningRules::VolumeLookup usbAndRootVolumes() {
    // The prefix ends in a slash and must match at position 0, so "/mnt/usb/b" gives "/mnt/usb",
    // while "/mnt/usb2/b" or "/mnt/usb" itself gives "/".
    return [](const FileUrl& url) -> std::optional<std::filesystem::path> {
        const auto path = url.path().string();
        return std::filesystem::path(path.rfind("/mnt/usb/", 0) == 0 ? "/mnt/usb" : "/");
    };
}

TEST(CleanNotificationTextTests, TheVerbIsThatOfTheMostFinalWayACleanedFileWent) {
    const auto usbFolder = CleanOption::moveToFolder(FileUrl("/mnt/usb/kept", true));
    struct Case {
        const char* name;
        CleanOption ruled;
        // With nullopt no exception is set, and the ruled option holds for every volume.
        std::optional<CleanOption> usbException;
        std::vector<std::string> cleaned;
        const char* text;
    };
    // In the mixed row "/home/u/a" lies on "/" and is trashed, while "/mnt/usb/b" meets the
    // exception and is removed, so "Removed" wins. An exception counts only through a cleaned file
    // on its volume.
    const Case cases[] = {
        {"no exception", CleanOption::moveToTrash(), std::nullopt, {"/home/u/a"}, "Trashed 4 KB of duplicates"},
        {"an exception no cleaned file met", CleanOption::moveToTrash(), CleanOption::removePermanently(), {"/home/u/a"},
         "Trashed 4 KB of duplicates"},
        {"removed permanently on one volume", CleanOption::moveToTrash(), CleanOption::removePermanently(), {"/home/u/a", "/mnt/usb/b"},
         "Removed 4 KB of duplicates"},
        {"trashed where the rules remove", CleanOption::removePermanently(), CleanOption::moveToTrash(), {"/mnt/usb/a", "/mnt/usb/b"},
         "Trashed 4 KB of duplicates"},
        {"moved where the rules trash", CleanOption::moveToTrash(), usbFolder, {"/mnt/usb/a"}, "Moved 4 KB of duplicates"},
        {"no cleaned files listed: the rules' option", CleanOption::removePermanently(), CleanOption::moveToTrash(), {},
         "Removed 4 KB of duplicates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps earlier notifications out of the count checked below.
        quorin::testing::CenterRig rig;
        quorin::testing::TrackerRig analytics{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
        auto router = std::make_shared<UserNotificationRouter>(rig.center);
        // The immediate executor lets the result be checked straight after the call, without
        // running a loop. The last argument is a function that makes the lookup, not the lookup
        // itself.
        NotificationsPresenter presenter(analytics.tracker, router, {dispatch::immediateExecutor(), [] { return usbAndRootVolumes(); }});

        auto rules = std::make_shared<CleaningRules>();
        rules->setCleaningOption(std::make_shared<FileCleaningOptionBox>(c.ruled));
        // The key has to be the very path that usbAndRootVolumes returns, or the exception would
        // match no file.
        if (c.usbException) rules->setOverridenCleaningOptionByVolumePath({{"/mnt/usb", std::make_shared<FileCleaningOptionBox>(*c.usbException)}});
        CleaningProgress progress;
        // The size is set apart from the file list, so the row without files also says 4 KB. 4000
        // bytes make 4 KB in decimal units.
        progress.sizeOfSuccededItems = 4000;
        CleaningResult result(progress, rules);
        for (const auto& path : c.cleaned) result.cleanedURLs.insert(FileUrl(path, false));

        presenter.presentCleanCompletedNotification(result);
        // A failed ASSERT leaves the test here, before index 0 is read, and skips the remaining
        // cases.
        ASSERT_EQ(rig.presenter->presented.size(), 1u);
        EXPECT_EQ(rig.presenter->presented[0].identifier, "CleanNotification");
        EXPECT_EQ(rig.presenter->presented[0].informativeText, c.text);
    }
}

}  // namespace
