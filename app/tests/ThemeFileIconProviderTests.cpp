/*
 * Asks one icon provider for icons of several MIME types, first on the main thread and then on a
 * worker, and checks that none is empty or larger than requested.
 */
#include "app/Sources/Application/ThemeFileIconProvider.h"

#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <thread>

using namespace quorin;

TEST(ThemeFileIconProviderTests, EveryTypeGetsAnIconOnAnyThread) {
    app::ThemeFileIconProvider provider;
    QMimeDatabase types;
    // The last name is unknown to the MIME database, which answers with an invalid type; that too
    // has to get an icon.
    const QStringList names = {"application/pdf", "image/jpeg", "inode/directory", "application/octet-stream",
                               "application/x-never-heard-of"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QImage onMain = provider.icon(types.mimeTypeForName(name), 112);
        EXPECT_FALSE(onMain.isNull());
        EXPECT_LE(std::max(onMain.width(), onMain.height()), 112);
    }
    // Workers never draw: they get what the main thread drew, or the generic picture.
    std::vector<QImage> fromWorker(names.size());
    std::thread worker([&] {
        for (int index = 0; index < names.size(); ++index) {
            fromWorker[index] = provider.icon(QMimeDatabase().mimeTypeForName(names[index]), 560);
        }
    });
    // The worker fills slots made beforehand, and they are read after the join, so no lock is
    // needed.
    worker.join();
    for (const QImage& image : fromWorker) {
        EXPECT_FALSE(image.isNull());
        EXPECT_LE(std::max(image.width(), image.height()), 560);
    }
}
