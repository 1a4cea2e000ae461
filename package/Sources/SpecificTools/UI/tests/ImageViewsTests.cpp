/*
 * Tests two image views by drawing them off screen and reading colours back. FastImageView
 * stretches one QImage over its bounds, and Badge feeds it through a property binding.
 * ResizableImageView takes images by name and shows them in a layer whose caps keep their size
 * while the centre stretches. ImagesFixture supplies the names from a manifest and PNG files in a
 * temporary folder, and lends a test clock's animator. The pictures are plain colours, so a single
 * sampled point tells which picture was drawn and where.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "SpecificTools/UI/Images/FastImageView.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/Images/ResizableImageView.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "platform/kv/Object.h"
#include "platform/kv/PropertyTable.h"
#include "platform/kv/qt/PropertyAdapter.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/tests/PaintCounter.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

// Integer division sets the seam: a width of 2 gives one column to each colour, while a width of 3
// gives one to the left and two to the right. Passing the same colour twice makes a plain picture.
// Each pixel is written because a new QImage of a given size starts with undefined contents.
QImage halves(QSize size, QColor left, QColor right) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y) image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    }
    return image;
}

using layers::fixtures::PaintCounter;

// An achievement whose icon a view shows through a binding.
class Badge final : public kv::Object {
public:
    // The table is built on the first call and shared by all badges. Its key "icon" has to match
    // the name used in setIcon and the one passed to bind.
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Badge>().stored("icon", &Badge::icon_).build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    // The change goes through assign under the property's name instead of straight into icon_; the
    // binding test counts on this to see the new icon in the view.
    void setIcon(QImage icon) { assign("icon", icon_, std::move(icon)); }

private:
    QImage icon_;
};

TEST(FastImageViewTests, StretchesItsImageToItsBoundsAtTheRatioItIsDrawnAt) {
    FastImageView view;
    EXPECT_TRUE(view.image().isNull());
    EXPECT_FALSE(view.sizeHint().isValid()) << "no size of its own";
    view.resize(40, 20);
    // The two pixels cover 20 points each of the 40 wide view. The sampled points at x = 2 and x =
    // 38 keep well away from the seam at 20, where scaling may blend the colours.
    view.setImage(halves({2, 2}, Qt::red, Qt::blue));
    // The sampled points are in view coordinates at both ratios: at ratio 2 the shot is 80 pixels
    // wide, and x = 38 counted in pixels would still be in the red half.
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shot = renderWidget(view, ratio);
        EXPECT_EQ(colorAt(shot, {2, 10}), QColor(Qt::red));
        EXPECT_EQ(colorAt(shot, {38, 10}), QColor(Qt::blue));
        EXPECT_EQ(view.scaledPixmap().size(), QSize(40, 20) * ratio) << "scaled once to the device pixels";
        EXPECT_EQ(view.scaledPixmap().devicePixelRatio(), ratio);
    }
    view.setImage(QImage());
    EXPECT_EQ(colorAt(renderWidget(view, 1), {2, 10}).alpha(), 0) << "no image, nothing drawn";
}

TEST(FastImageViewTests, RepaintsOnlyWhenTheImageChanges) {
    QWidget window;
    auto* view = new FastImageView(&window);
    view->setGeometry(0, 0, 30, 30);
    const QImage image = halves({4, 4}, Qt::green, Qt::green);
    view->setImage(image);
    window.show();
    // The window is exposed and its pending events are delivered before the counter is attached,
    // so the first paints are not counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    uitest::deliverPostedEvents();
    PaintCounter count(*view);
    // A copied QImage shares its pixels and its cache key with the original, which makes it the
    // same image. The one built below has equal pixels but a key of its own, and does cause a
    // repaint.
    const QImage copy = image;
    view->setImage(copy);
    uitest::deliverPostedEvents();
    EXPECT_EQ(count.paints, 0) << "the same image again";
    view->setImage(halves({4, 4}, Qt::green, Qt::green));
    uitest::deliverPostedEvents();
    EXPECT_EQ(count.paints, 1) << "an equal picture is still another image";
    // The first call clears the view and the second changes nothing. Both come before the events
    // are delivered, so the total rises by one, from 1 to 2.
    view->setImage(QImage());
    view->setImage(QImage());
    uitest::deliverPostedEvents();
    EXPECT_EQ(count.paints, 2);
}

TEST(FastImageViewTests, ABoundViewShowsTheModelsNewImageAtOnce) {
    auto badge = std::make_shared<Badge>();
    FastImageView view;
    kv::qt::PropertyAdapterOptions options;
    // Turns the model's value into what the Qt property takes. A value that holds no QImage
    // becomes an invalid QVariant.
    options.toProperty = [](const kv::AnyValue& value) {
        const auto image = value.as<QImage>();
        return image ? QVariant(*image) : QVariant();
    };
    ASSERT_TRUE(kv::qt::PropertyAdapter::bind(view, "image", badge, "icon", options).ok());
    EXPECT_TRUE(view.image().isNull());
    const QImage earned = halves({8, 8}, Qt::yellow, Qt::yellow);
    badge->setIcon(earned);
    // Equal cache keys show that the very same image arrived, not a converted copy. No events are
    // delivered between setIcon and this check, so the binding has to act within the call.
    EXPECT_EQ(view.image().cacheKey(), earned.cacheKey());
    badge->setIcon(QImage());
    EXPECT_TRUE(view.image().isNull());
}

// A manifest of three images, and a bundle holding one of them at both ratios.
struct ImagesFixture {
    // The checks are EXPECT because ASSERT returns from its function and cannot be used in a
    // constructor. After a failure the set-up therefore carries on, and later checks may fail as
    // well.
    ImagesFixture() {
        EXPECT_TRUE(root.isValid() && QDir(root.path()).mkdir("bundle"));
        QFile manifest(root.filePath("images.json"));
        EXPECT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(R"({"images": [
            {"name": "Badge", "module": "Tests", "kind": "frame", "size": [30, 20], "color": "#e4eefb", "capInsets": [5, 5, 5, 5]},
            {"name": "Uneven", "module": "Tests", "kind": "frame", "size": [40, 16], "capInsets": [2, 4, 6, 8]},
            {"name": "Plain", "module": "Tests", "kind": "frame", "size": [30, 20]},
            {"name": "Framed", "module": "Tests", "kind": "frame", "size": [30, 20], "capInsets": [5, 5, 5, 5], "bundled": true}
        ]})");
        // Closing writes out what QFile still buffers, so the manifest is complete on disk before
        // NamedImages gets its path.
        manifest.close();
        const QDir bundle(root.filePath("bundle"));
        // Both files show the same 30 by 20 points, but red stands for the single size and blue
        // for the double one.
        EXPECT_TRUE(halves({30, 20}, Qt::red, Qt::red).save(bundle.filePath("Framed.png")));
        EXPECT_TRUE(halves({60, 40}, Qt::blue, Qt::blue).save(bundle.filePath("Framed@2x.png")));
        images = std::make_unique<NamedImages>(std::vector<QString>{bundle.path()}, root.filePath("images.json"));
    }
    // Members are destroyed in reverse order, so the folder stays on disk until images is gone.
    QTemporaryDir root;
    std::unique_ptr<NamedImages> images;
    layers::fixtures::LayerTestClock clock;
};

TEST(ResizableImageViewTests, StartsWithAnEmptyNearestResizingLayerThatNeverAnimatesItsGeometry) {
    ImagesFixture f;
    // The fixture is declared before the view in each test, so the images and the animator outlive
    // the view that was given them.
    ResizableImageView view(*f.images, f.clock.animator);
    EXPECT_FALSE(view.imageName());
    const auto& layer = *view.imageLayer();
    EXPECT_EQ(layer.contents(), nullptr);
    EXPECT_EQ(layer.contentsGravity(), layers::ContentsGravity::Resize);
    EXPECT_EQ(layer.magnificationFilter(), layers::ContentsFilter::Nearest);
    for (const char* keyPath : {"position", "frame", "bounds"}) EXPECT_TRUE(layer.actionsDisabled(keyPath)) << keyPath;
    EXPECT_FALSE(layer.actionsDisabled("opacity"));
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
}

TEST(ResizableImageViewTests, TheCapsAreTheUnstretchedPartsOfTheImage) {
    struct Case {
        const char* name;
        QRectF centre;
        QSize size;
    };
    // The centre is given in fractions of the image, and the insets run top, left, bottom, right.
    // For "Uneven", 40 by 16 with [2, 4, 6, 8], the left cap is 4/40 and the top 2/16. The width
    // loses 4 + 8 = 12 of 40 and the height 2 + 6 = 8 of 16. Without insets the centre is the
    // whole image.
    const std::vector<Case> cases{
        {"Badge", QRectF(1.0 / 6, 1.0 / 4, 2.0 / 3, 1.0 / 2), QSize(30, 20)},
        {"Uneven", QRectF(4.0 / 40, 2.0 / 16, 1 - 12.0 / 40, 1 - 8.0 / 16), QSize(40, 16)},
        {"Plain", QRectF(0, 0, 1, 1), QSize(30, 20)},
    };
    ImagesFixture f;
    ResizableImageView view(*f.images, f.clock.animator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setImageName(std::string(c.name));
        ASSERT_NE(view.imageLayer()->contents(), nullptr);
        const QRectF centre = view.imageLayer()->contentsCenter();
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-9);
        EXPECT_NEAR(centre.width(), c.centre.width(), 1e-9);
        EXPECT_NEAR(centre.height(), c.centre.height(), 1e-9);
        EXPECT_EQ(view.sizeHint(), c.size) << "the image's size in points";
        EXPECT_EQ(view.imageLayer()->contentsScale(), 1) << "caps drawn at their size in points";
    }
    // Badge is set again first because the loop ended on "Plain", whose centre starts at 0. Only a
    // centre of 1/6 can show that the missing name left it alone.
    view.setImageName(std::string("Badge"));
    view.setImageName(std::string("NoSuchImage"));
    EXPECT_EQ(view.imageLayer()->contents(), nullptr) << "a missing name empties the view";
    EXPECT_NEAR(view.imageLayer()->contentsCenter().x(), 1.0 / 6, 1e-9) << "the centre stays as it was";
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    // setProperty returns true only for a declared property that accepts the value, so this also
    // checks that a QString converts to the name.
    EXPECT_TRUE(view.setProperty("imageName", QStringLiteral("Plain"))) << "a layout sets it by name";
    EXPECT_EQ(view.sizeHint(), QSize(30, 20));
}

TEST(ResizableImageViewTests, DrawnAtScaleTwoItShowsTheDoubleImageAndAResizeAnimatesNothing) {
    ImagesFixture f;
    ResizableImageView view(*f.images, f.clock.animator);
    view.setImageName(std::string("Framed"));
    view.resize(90, 30);
    EXPECT_EQ(colorAt(renderWidget(view, 1), {45, 15}), QColor(Qt::red));
    // The name is not set again: drawing at ratio 2 is enough to make the view switch to the 60 by
    // 40 picture, which at scale 2 still measures 30 by 20 points.
    const QImage two = renderWidget(view, 2);
    EXPECT_EQ(view.imageRatio(), 2);
    EXPECT_EQ(colorAt(two, {45, 15}), QColor(Qt::blue)) << "the @2x picture";
    EXPECT_EQ(view.imageLayer()->contents()->size(), QSize(60, 40));
    EXPECT_EQ(view.imageLayer()->contentsScale(), 2);
    view.resize(200, 44);
    renderWidget(view, 2);
    EXPECT_TRUE(view.imageLayer()->animationKeys().empty());
    // The clock has not been advanced since the resize, so an animated change would still show the
    // old bounds here.
    EXPECT_EQ(view.imageLayer()->presentation()->bounds().size(), QSizeF(200, 44))
        << "the layer follows at once";
}

}  // namespace
}  // namespace quorin
