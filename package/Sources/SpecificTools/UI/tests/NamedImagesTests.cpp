#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <set>

#include "SpecificTools/UI/Images/NamedImages.h"

namespace quorin {
namespace {

// A single opaque colour makes the file an image came from recognisable from any one pixel.
QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The image of a name at a ratio: where it came from, and the colour at a device pixel of it.
void expectImage(const NamedImages& images, const char* name, double ratio, NamedImage::Source source, QColor color) {
    // The trace adds the name to a failure, since the line reported lies in this helper and not in
    // the calling test.
    SCOPED_TRACE(name);
    const auto image = images.image(name, ratio);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source, source);
    // The coordinates are device pixels, so the same spot is read whatever the ratio; the image
    // must be at least 6 pixels wide and high.
    EXPECT_EQ(image->image.pixelColor(5, 5), color);
}

// Looks at alpha alone, so a black pixel counts as ink and a fully transparent image has none.
bool anyInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

TEST(NamedImagesTests, TheManifestListsEveryNameTheWindowsAndTheWorkflowUse) {
    const NamedImages images;
    std::set<std::string> names;
    for (const auto& entry : images.entries()) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate entry is caught.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
        EXPECT_FALSE(entry.size.isEmpty()) << entry.name;
        EXPECT_FALSE(entry.module.empty()) << entry.name;
    }
    for (const char* name : {"SidebarSelectedFolder", "SidebarAllMyFiles", "SidebarMusicFolder", "FolderIcon", "GenericDocumentIcon",
                             "AppIcon", "icon_animation_sprite_12", "SmallDifferenceIconFavorite", "SmallDifferenceIconPathSelected",
                             "SmallDifferenceIconMissingSelected", "ScanResultsSelectionPlaceholder", "SpecificationLabelBackground",
                             "status-icon-animation-busy-7", "dm-kebab-icon", "GenericAccomplishedAchievementIcon", "infoIcon",
                             "IgnoreListExtensionsCategoryTemplate", "promo-icons", "SuggestedSpacesMusicIcon", "RadarDot"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
    const auto* label = images.entry("SpecificationLabelBackground");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->capInsets, QMargins(9, 7, 9, 7)) << "left, top, right, bottom";
    EXPECT_TRUE(images.entry("status-icon-default")->isTemplate);
}

TEST(NamedImagesTests, StandInsAreDrawnCrispAtEachRatio) {
    const NamedImages images;
    for (const auto& entry : images.entries()) {
        if (entry.size.width() > 400) continue;  // the big gradients cost time, not coverage
        SCOPED_TRACE(entry.name);
        for (double ratio : {1.0, 2.0}) {
            const auto image = images.image(entry.name, ratio);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->source, NamedImage::Source::standIn);
            // The pixel size grows with the ratio while the point size stays put: a 16 × 16 entry
            // at ratio 2 has 32 × 32 pixels and still measures 16 × 16 points.
            EXPECT_EQ(image->image.size(), entry.size * ratio);
            EXPECT_EQ(image->image.devicePixelRatio(), ratio);
            EXPECT_EQ(image->pointSize, entry.size);
            EXPECT_TRUE(anyInk(image->image));
        }
    }
    const auto caps = images.image("SelectButtonBackground");
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->capInsets, QMargins(10, 10, 10, 10));
    EXPECT_EQ(images.icon("AppIcon").availableSizes().size(), 2);
}

TEST(NamedImagesTests, BundleImagesComeBeforeStandInsAndNamesAreNeverPaths) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid() && QDir(root.path()).mkdir("bundle"));
    const QDir bundle(root.filePath("bundle"));
    ASSERT_TRUE(filled({64, 64}, Qt::red).save(bundle.filePath("FolderIcon.png")));
    ASSERT_TRUE(filled({128, 128}, Qt::blue).save(bundle.filePath("FolderIcon@2x.png")));
    // This name is not expected in the manifest and has no @2x file, so it shows what a bundle
    // image gets without either.
    ASSERT_TRUE(filled({10, 6}, Qt::green).save(bundle.filePath("Unlisted.png")));
    // Lies one level above the bundle, where "../Outside" would find it if names were joined to
    // the path unchecked.
    ASSERT_TRUE(filled({4, 4}, Qt::black).save(root.filePath("Outside.png")));
    const NamedImages images({bundle.path()});

    expectImage(images, "FolderIcon", 1, NamedImage::Source::bundle, Qt::red);
    expectImage(images, "FolderIcon", 2, NamedImage::Source::bundle, Qt::blue);  // the @2x image
    EXPECT_EQ(images.image("FolderIcon", 2)->image.size(), QSize(128, 128));

    const auto unlisted = images.image("Unlisted", 2);
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->pointSize, QSize(10, 6));
    // The 10 × 6 file is scaled up to fill ratio 2, giving 20 × 12 pixels for an unchanged 10 × 6
    // points.
    EXPECT_EQ(unlisted->image.size(), QSize(20, 12));
    EXPECT_FALSE(images.image("NoSuchImage"));
    EXPECT_FALSE(images.image("../Outside"));
    EXPECT_FALSE(images.image(""));
}

TEST(NamedImagesTests, StandardIconsComeFromTheIconThemeFirst) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    // An icon theme needs an index.theme naming its directories; folder-music.png is the only icon
    // put into this one.
    QDir(themes.path()).mkpath("QuorinTest/16x16/places");
    QFile index(themes.filePath("QuorinTest/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=QuorinTest\nDirectories=16x16/places\n\n[16x16/places]\nSize=16\nType=Fixed\n");
    // Closing flushes the index to disk before QIcon reads the theme.
    index.close();
    ASSERT_TRUE(filled({16, 16}, Qt::magenta).save(themes.filePath("QuorinTest/16x16/places/folder-music.png")));
    // The search paths and theme name are global to the process, so they are saved here and
    // restored below to keep later tests unaffected.
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("QuorinTest"));

    const NamedImages images;
    expectImage(images, "SidebarMusicFolder", 1, NamedImage::Source::theme, Qt::magenta);
    const auto notInTheme = images.image("SidebarMoviesFolder", 1);
    ASSERT_TRUE(notInTheme);
    EXPECT_EQ(notInTheme->source, NamedImage::Source::standIn);

    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

}  // namespace
}  // namespace quorin
