// The shared views drawn side by side at pixel ratios 1 and 2, saved into QUORIN_SCREENSHOT_DIR
// when it is set (scripts/screenshots.sh runs these under a real X server once).

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "SpecificTools/UI/Buttons/ActivityButton.h"
#include "SpecificTools/UI/Buttons/FlatButton.h"
#include "SpecificTools/UI/Buttons/QNButton.h"
#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/Controls/QNLabel.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/Layers/QNMonitorScanProgressLayer.h"
#include "SpecificTools/UI/Popover/QNPopover.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/QNEventCatcherView.h"
#include "SpecificTools/UI/Views/QNGradientView.h"
#include "SpecificTools/UI/Views/QNLayerHostingContainerView.h"
#include "SpecificTools/UI/Views/QNView.h"
#include "base/ui/ColorExtensions.h"
#include "base/ui/TZTexturedView.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

// The label has no parent yet; adding it to a laid-out grid hands it to the gallery widget.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(systemFont(11, FontWeight::medium));
    return label;
}

// A gallery window that fills its background with `background`, laid out in a grid (spacing -1: the
// style's).
QGridLayout* galleryGrid(QWidget& gallery, const QColor& background, int spacing) {
    gallery.setAutoFillBackground(true);
    // A palette built from one colour uses it for the window role too, so bare spots show exactly
    // this colour and tests can compare against it.
    gallery.setPalette(QPalette(background));
    // Creating the layout with the gallery as parent installs it there, so nobody has to delete
    // it.
    auto* grid = new QGridLayout(&gallery);
    grid->setSpacing(spacing);
    return grid;
}

// Each image at both ratios is the same picture: the 2× one, sampled at the middle of each logical
// pixel, matches the 1× one within anti-aliasing.
void expectSamePicture(const QImage& one, const QImage& two, const std::vector<QPointF>& probes) {
    for (const QPointF& p : probes) {
        // The same logical point is looked up in both images. A tolerance of 40 out of 255 leaves
        // room for smoothed edges but not for another picture.
        const QColor a = colorAt(one, p), b = colorAt(two, p);
        EXPECT_NEAR(a.red(), b.red(), 40) << p.x() << "," << p.y();
        EXPECT_NEAR(a.alpha(), b.alpha(), 40) << p.x() << "," << p.y();
    }
}

// Captions sit in rows 0 and 2 with their views in the rows below them. Once everything is laid
// out, the gallery is drawn at both ratios, a few points are checked and the picture is handed to
// saveGallery().
TEST(GalleryTests, Views) {
    layers::fixtures::LayerTestClock clock;
    QWidget gallery;
    auto* grid = galleryGrid(gallery, QColor(0xF4, 0xF4, 0xF4), 12);

    auto* card = new QNView;
    card->setFixedSize(120, 80);
    card->setBackgroundColor(colorWithRGBHex(0xFFFFFF));
    card->setCornerRadius(12);
    card->setBorderColor(colorWithRGBHex(0x2F80ED));
    card->setBorderWidth(2);
    // The gradient is as wide as the card and covers its upper half with square corners. The
    // card's rounded corners and border therefore show properly only if the card clips its
    // children and draws its border over them.
    auto* bleed = new QNGradientView(card);
    bleed->setGeometry(0, 0, 120, 40);
    bleed->setStartColor(colorWithRGBHex(0x56CCF2));
    bleed->setEndColor(colorWithRGBHex(0x2F80ED));
    grid->addWidget(caption("QNView: radius 12, border over a child"), 0, 0);
    grid->addWidget(card, 1, 0);

    for (int i = 0; i < 3; ++i) {
        auto* gradient = new QNGradientView;
        gradient->setFixedSize(80, 80);
        gradient->setStartColor(Qt::black);
        gradient->setEndColor(colorWithRGBHex(0xF2C94C));
        // The three angles are 0, 45 and 90 degrees, placed in columns 1 to 3 because the card
        // takes column 0.
        gradient->setGradientAngle(45.0 * i);
        grid->addWidget(caption(QStringLiteral("gradient %1°").arg(45 * i)), 0, i + 1);
        grid->addWidget(gradient, 1, i + 1);
    }

    auto* textured = new TZTexturedView;
    textured->setFixedSize(120, 60);
    textured->setTzBackgroundColor(colorWithRGBAHex(0x9B51E0CC));
    auto* catcher = new QNEventCatcherView(textured);
    catcher->setGeometry(20, 15, 80, 30);
    // The fill is partly transparent, so the texture behind the catcher stays visible in the
    // picture.
    catcher->setBackgroundColor(QColor(255, 255, 255, 120));
    catcher->setCornerRadius(6);
    grid->addWidget(caption("textured view, event catcher"), 2, 0);
    grid->addWidget(textured, 3, 0);

    auto* spaced = new QNLabel(QStringLiteral("Kerning 1.5 and line spacing 6 across two lines of text"));
    spaced->setFont(systemFont(13, FontWeight::regular));
    spaced->setFontKerning(1.5);
    spaced->setLineSpacing(6);
    // The text is much longer than 170 pixels, so it has to wrap, which gives the line spacing
    // something to act on.
    spaced->setFixedWidth(170);
    grid->addWidget(caption("QNLabel"), 2, 1, 1, 2);
    grid->addWidget(spaced, 3, 1, 1, 2);

    auto* turned = new QNLayerHostingContainerView(clock.animator);
    turned->setFixedSize(80, 80);
    turned->rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {10, 10, 40, 40}, colorWithRGBHex(0xEB5757), 6));
    // This square spans 35 to 45 and lies wholly inside the first one, which spans 10 to 50. It
    // has to be added second to be drawn on top.
    turned->rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {35, 35, 10, 10}, colorWithRGBHex(0x27AE60)));
    // π / 6 is the 30 degrees named in the caption. The transform is set on the whole hosting
    // view, so both squares turn together.
    turned->setLayerTransform(layers::Transform3D::rotation(M_PI / 6));
    grid->addWidget(caption("layers turned 30°"), 2, 3);
    grid->addWidget(turned, 3, 3);

    // Sizes the gallery and places its children; the mapTo() calls below would give wrong points
    // if they came earlier.
    gallery.adjustSize();
    const QImage one = renderWidget(gallery, 1), two = renderWidget(gallery, 2);
    // Both renders show the same logical size, so the one at ratio 2 has twice the pixels in each
    // direction.
    EXPECT_EQ(two.size(), one.size() * 2);
    // (60, 60) is below the gradient, which ends at 40, and well inside the border, so the card's
    // plain white is expected there.
    const QPointF cardMiddle = card->mapTo(&gallery, QPointF(60, 60));
    EXPECT_EQ(colorAt(one, cardMiddle), QColor(Qt::white));
    // With radius 12 the corner arc is centred at (12, 12). The point (1, 1) lies about 15.6 away
    // from it, outside the arc, so the gallery background shows through.
    EXPECT_EQ(colorAt(one, card->mapTo(&gallery, QPointF(1, 1))), QColor(0xF4, 0xF4, 0xF4)) << "outside the rounded corner";
    // The probe in the textured view stays clear of the catcher, which begins at (20, 15).
    expectSamePicture(one, two, {cardMiddle, textured->mapTo(&gallery, QPointF(10, 10)), turned->mapTo(&gallery, QPointF(40, 40))});
    testkit::saveGallery(gallery, QStringLiteral("gallery-views"));
}

TEST(GalleryTests, Fonts) {
    QWidget gallery;
    auto* grid = galleryGrid(gallery, Qt::white, -1);
    const std::pair<const char*, FontWeight> weights[] = {
        {"ultra light", FontWeight::ultraLight}, {"thin", FontWeight::thin},   {"light", FontWeight::light},
        {"regular", FontWeight::regular},        {"medium", FontWeight::medium}, {"semibold", FontWeight::semibold},
        {"bold", FontWeight::bold},              {"heavy", FontWeight::heavy},   {"black", FontWeight::black}};
    // The counter runs on through both loops, so the three sizes stand below the nine weights.
    int row = 0;
    for (const auto& [name, weight] : weights) {
        // Each line prints the Qt weight it was given next to the name, so the saved picture can
        // be read without the code.
        auto* label = new QNLabel(QStringLiteral("%1 %2: Quorin finds copies").arg(QLatin1String(name)).arg(qtFontWeight(weight)));
        label->setFont(systemFont(15, weight));
        grid->addWidget(label, row++, 0);
    }
    for (double size : {9.0, 13.0, 20.0}) {
        auto* label = new QNLabel(QStringLiteral("%1 points").arg(size));
        label->setFont(systemFont(size, FontWeight::regular));
        grid->addWidget(label, row++, 0);
    }
    gallery.adjustSize();
    const QImage one = renderWidget(gallery, 1), two = renderWidget(gallery, 2);
    // Only the doubled size is checked, since the glyph pixels depend on the fonts installed on
    // the machine.
    EXPECT_EQ(two.size(), one.size() * 2);
    testkit::saveGallery(gallery, QStringLiteral("gallery-fonts"));
}

TEST(GalleryTests, PopoverAndNamedImages) {
    QWidget window;
    window.setGeometry(100, 100, 300, 120);
    auto* anchor = new QPushButton(QStringLiteral("Anchor"), &window);
    anchor->setGeometry(110, 10, 80, 24);
    window.show();
    QNPopover popover(&window, PopoverBehavior::applicationDefined);
    popover.setContentSize(QSize(220, 90));
    auto* text = new QNLabel(QStringLiteral("A popover anchored below the button, its arrow at the button's middle."));
    text->setFont(systemFont(12, FontWeight::regular));
    text->setContentsMargins(10, 10, 10, 10);
    popover.setContentWidget(text);
    popover.showRelativeTo(*anchor, anchor->rect(), PopoverEdge::bottom);
    const QImage one = renderWidget(popover, 1), two = renderWidget(popover, 2);
    // The tip is read after the popover has been shown and placed. The probes are a point 5 pixels
    // below the tip, one at half the content's width of 220, and one close to the top left corner.
    const QPointF tip = popover.placement().arrowTip;
    expectSamePicture(one, two, {tip + QPointF(0, 5), QPointF(110, 60), QPointF(2, 2)});
    testkit::saveGallery(popover, QStringLiteral("gallery-popover"));
    popover.close();

    // The stand-ins of a sample of the named images, each at its own size.
    const NamedImages images;
    // Used for its size alone; the pictures go onto a separate sheet for each ratio, 560 by 150
    // pixels first and then 1120 by 300.
    QImage strip(QSize(560, 150), QImage::Format_ARGB32_Premultiplied);
    for (double ratio : {1.0, 2.0}) {
        QImage sheet(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set on the sheet, the painter works in logical coordinates, so the same x
        // and y serve both sizes.
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int x = 8, y = 8, rowHeight = 0;
        for (const char* name : {"SidebarMusicFolder", "SidebarPicturesFolder", "FolderIcon", "GenericDocumentIcon", "AppIcon",
                                 "SmallDifferenceIconFavorite", "SmallDifferenceIconPathSelected", "SmallDifferenceIconMissing",
                                 "SpecificationLabelBackground", "SelectButtonArrow", "RadarDot", "QuorinLogo", "status-icon-default",
                                 "dm-kebab-icon", "GenericAccomplishedAchievementIcon", "EggBackground", "infoIcon",
                                 "IgnoreListNodesCategoryTemplate"}) {
            const auto image = images.image(name, ratio);
            // A name without an image ends the whole test here, naming the entry, before the
            // pointer is used.
            ASSERT_TRUE(image) << name;
            QSize shown = image->pointSize;
            // Tall images shrink into a 64 by 64 box with their proportions kept: one of 100 by
            // 200 would be drawn at 32 by 64. Smaller ones keep their own size.
            if (shown.height() > 64) shown = shown.scaled(64, 64, Qt::KeepAspectRatio);
            // An image that would pass 552, the strip's width less a margin of 8, starts a new
            // row. The row drops by the tallest image so far plus 8, and the height is reset so
            // that the next row measures only its own images.
            if (x + shown.width() > strip.width() - 8) {
                x = 8;
                y += rowHeight + 8;
                rowHeight = 0;
            }
            painter.drawImage(QRect(QPoint(x, y), shown), image->image);
            x += shown.width() + 10;
            rowHeight = std::max(rowHeight, shown.height());
        }
        // Painting has to be finished before the sheet is saved, as the painter may still hold
        // work for it.
        painter.end();
        testkit::saveScreenshot(sheet, QStringLiteral("gallery-named-images@%1x").arg(int(ratio)));
    }
}

TEST(GalleryTests, ButtonStylesInEveryState) {
    layers::fixtures::LayerTestClock clock;
    QWidget gallery;
    auto* grid = galleryGrid(gallery, QColor(0x6E, 0x7A, 0x94), 6);
    const char* states[] = {"normal", "highlighted", "disabled"};
    // Column 0 is left to the style captions, so the states begin at column 1.
    for (int column = 0; column < 3; ++column) grid->addWidget(caption(QLatin1String(states[column])), 0, column + 1);
    const NamedImages images;
    std::vector<QNButton*> greens;
    for (int style = 0; style < 10; ++style) {
        grid->addWidget(caption(QStringLiteral("style %1").arg(style)), style + 1, 0);
        for (int column = 0; column < 3; ++column) {
            auto* button = new QNButton(clock.animator);
            button->setFont(systemFont(13, FontWeight::medium));
            button->setTitle(QStringLiteral("Remove"));
            // Styles 0, 3, 6 and 9 carry an image, which shows looks both with and without one.
            if (style % 3 == 0) {
                button->setShouldAdjustImage(true);
                button->setImageInsets({0, 18, 0, 0});
                // The picture is asked for at ratio 2, so the sharper render has enough pixels as
                // well.
                button->setImage(images.image("SidebarPicturesFolder", 2)->image);
            }
            button->setButtonStyle(style);
            button->setFixedSize(130, 30);
            // Setting the states directly holds each look for the render without any mouse input;
            // column 0 stays as it was made.
            if (column == 1) button->setDown(true);
            if (column == 2) button->setEnabled(false);
            // Style 0 is kept for the colour checks below, in column order: 0 normal, 1
            // highlighted, 2 disabled.
            if (style == 0) greens.push_back(button);
            grid->addWidget(button, style + 1, column + 1);
        }
    }
    // No setButtonStyle() call here, so this row shows the button as constructed. Row 11 follows
    // the header row and the ten styles.
    auto* plain = new QNButton(clock.animator);
    plain->setTitle(QStringLiteral("No style"));
    plain->setFixedSize(130, 30);
    grid->addWidget(caption("-1"), 11, 0);
    grid->addWidget(plain, 11, 1);
    gallery.adjustSize();
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // repaint() paints at once instead of waiting for the event loop, so each button has been
    // drawn in its current state before the images are taken.
    for (auto* button : gallery.findChildren<QNButton*>()) button->repaint();

    const QImage one = renderWidget(gallery, 1), two = renderWidget(gallery, 2);
    // The green look's gradient: its first stop on top, its second at the bottom of the fill.
    const QColor top = colorAt(one, greens[0]->mapTo(&gallery, QPointF(110, 3)));
    // The two probes, at heights 3 and 28 of a button 30 high, are close to the ends of the
    // gradient but not on them. The colours are therefore compared with a tolerance of 8 instead
    // of exactly.
    const QColor bottom = colorAt(one, greens[0]->mapTo(&gallery, QPointF(110, 28)));
    EXPECT_NEAR(top.green(), 0xFD, 8);
    EXPECT_NEAR(top.red(), 0xC2, 8);
    EXPECT_NEAR(bottom.red(), 0xA8, 8);
    EXPECT_NEAR(colorAt(one, greens[2]->mapTo(&gallery, QPointF(110, 15))).blue(), 0xA3, 10) << "disabled grey";
    // The fill does not reach the button's left edge, so a point 4 pixels in shows the gallery
    // background unchanged.
    EXPECT_EQ(colorAt(one, greens[0]->mapTo(&gallery, QPointF(4, 15))), QColor(0x6E, 0x7A, 0x94)) << "outside the fill's side inset";
    expectSamePicture(one, two, {greens[0]->mapTo(&gallery, QPointF(110, 15)), greens[1]->mapTo(&gallery, QPointF(110, 15))});
    testkit::saveGallery(gallery, QStringLiteral("gallery-button-styles"));
}

TEST(GalleryTests, FlatButtonsOnAndOffAndProgressRings) {
    layers::fixtures::LayerTestClock clock;
    QWidget gallery;
    auto* grid = galleryGrid(gallery, QColor(0xF4, 0xF4, 0xF4), 10);
    const NamedImages images;
    const QImage icon = images.image("SidebarPicturesFolder", 2)->image;
    const std::pair<const char*, ImagePosition> positions[] = {
        {"image left", ImagePosition::left}, {"image right", ImagePosition::right}, {"image above", ImagePosition::above},
        {"image below", ImagePosition::below}, {"no image", ImagePosition::noImage}};
    std::vector<FlatButton*> flats;
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(caption(row ? "on" : "off"), row + 1, 0);
        for (int column = 0; column < 5; ++column) {
            if (row == 0) grid->addWidget(caption(QLatin1String(positions[column].first)), 0, column + 1);
            auto* flat = new FlatButton(clock.animator);
            flat->setFont(systemFont(12, FontWeight::medium));
            flat->setTitle(QStringLiteral("Photos"));
            flat->setImagePosition(positions[column].second);
            // The last column gets no image at all, which leaves room in that button for plain
            // background probes.
            if (positions[column].second != ImagePosition::noImage) flat->setImage(icon);
            // An image above or below the title needs height, so those buttons are 56 high instead
            // of 32.
            flat->setFixedSize(positions[column].second == ImagePosition::above || positions[column].second == ImagePosition::below ? QSize(90, 56)
                                                                                                                                   : QSize(110, 32));
            flat->setBorderColor(QColor(0xB8, 0xBE, 0xC8));
            flat->setActiveBorderColor(QColor(0x2F, 0x80, 0xED));
            flat->setButtonColor(Qt::white);
            flat->setActiveButtonColor(QColor(0x2F, 0x80, 0xED));
            flat->setTextColor(QColor(0x36, 0x42, 0x50));
            flat->setActiveTextColor(Qt::white);
            flat->setIconColor(QColor(0x6E, 0x7A, 0x94));
            flat->setActiveIconColor(Qt::white);
            // The glow follows the active icon colour only when radius and opacity are both above
            // zero, so both are set here, before the button is turned on.
            flat->setGlowRadius(4);
            flat->setGlowOpacity(0.6f);
            flat->setOn(row == 1);
            // Filled row by row with five buttons each, so index 4 is the button without an image
            // in the off row and index 9 is the same one in the on row.
            flats.push_back(flat);
            grid->addWidget(flat, row + 1, column + 1);
        }
    }
    grid->addWidget(caption("activity"), 3, 0);
    for (bool animating : {false, true}) {
        auto* activity = new ActivityButton(clock.animator);
        activity->setTitle(QStringLiteral("Scan"));
        activity->setMinimumWidth(120);
        activity->setTextColor(QColor(0x36, 0x42, 0x50));
        activity->setButtonColor(Qt::white);
        activity->setBorderColor(QColor(0xB8, 0xBE, 0xC8));
        // The width comes from the size hint, so the title has to be set before this; only the
        // height is chosen freely.
        activity->setFixedSize(activity->sizeHint().width(), 32);
        activity->setAnimating(animating);
        // The idle button goes to column 1 and the busy one to column 2, under the same row
        // caption.
        grid->addWidget(activity, 3, animating ? 2 : 1);
    }

    grid->addWidget(caption("rings"), 4, 0);
    std::vector<layers::LayerHostWidget*> rings;
    for (double progress : {0.0, 0.25, 0.5, 1.0}) {
        auto* host = new layers::LayerHostWidget(clock.animator, layers::HostFlipping::Unflipped);
        host->setFixedSize(40, 40);
        auto ring = std::make_shared<QNMonitorScanProgressLayer>(clock.animator);
        ring->setAnchorPoint(QPointF(0, 0));
        ring->setFrame(QRectF(0, 0, 40, 40));
        ring->setProgressForegroundColor(colorWithRGBHex(0x2F80ED));
        ring->setProgressBackgroundColor(colorWithRGBHex(0xD5DAE3));
        ring->setProgress(progress);
        // The local shared pointer ends with each pass, so the host's layer tree is what keeps the
        // ring alive until it is drawn.
        host->rootLayer()->addSublayer(ring);
        // The cell stacks a ring over its caption, so each pair takes a single grid cell and stays
        // centred.
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->addWidget(host, 0, Qt::AlignHCenter);
        column->addWidget(caption(QStringLiteral("%1").arg(progress)), 0, Qt::AlignHCenter);
        // The column is taken from the number of rings before this one is added: 0.0 lands in
        // column 1 and 1.0 in column 4. Adding the host to the list first would shift them all by
        // one.
        grid->addWidget(cell, 4, int(rings.size()) + 1);
        rings.push_back(host);
    }
    gallery.adjustSize();
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    clock.advance(0.5);  // every change has finished

    const QImage one = renderWidget(gallery, 1), two = renderWidget(gallery, 2);
    // (8, 5) is inside the border but near the corner, away from the title, so only the button's
    // background colour is read.
    EXPECT_EQ(colorAt(one, flats[4]->mapTo(&gallery, QPointF(8, 5))), QColor(Qt::white)) << "off: the off background";
    EXPECT_EQ(colorAt(one, flats[9]->mapTo(&gallery, QPointF(8, 5))), QColor(0x2F, 0x80, 0xED)) << "on: the on background";
    // Seen from the ring's middle at (20, 20), this point lies 13.4 right and 13.4 up, about 19
    // away at 45 degrees. That is the middle of the first quarter, which a progress of 0.25 fills.
    const QPointF quarter = rings[1]->mapTo(&gallery, QPointF(33.4, 6.6));
    EXPECT_GT(colorAt(one, quarter).blue(), 200) << "the quarter arc at the top right";
    // Red is what tells the two ring colours apart: the foreground has 0x2F = 47 and the
    // background 0xD5 = 213, while their blues, 237 and 227, both pass the check above.
    EXPECT_LT(colorAt(one, quarter).red(), 120);
    expectSamePicture(one, two, {flats[4]->mapTo(&gallery, QPointF(8, 5)), flats[9]->mapTo(&gallery, QPointF(8, 5)), quarter});
    testkit::saveGallery(gallery, QStringLiteral("gallery-flat-buttons-and-rings"));
}

}  // namespace
}  // namespace quorin
