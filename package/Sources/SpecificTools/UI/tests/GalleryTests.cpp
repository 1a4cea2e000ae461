// The shared views drawn side by side at pixel ratios 1 and 2, saved into QUORIN_SCREENSHOT_DIR
// when it is set (scripts/screenshots.sh runs these under a real X server once).

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/Controls/QNLabel.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/Popover/QNPopover.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/QNEventCatcherView.h"
#include "SpecificTools/UI/Views/QNGradientView.h"
#include "SpecificTools/UI/Views/QNLayerHostingContainerView.h"
#include "SpecificTools/UI/Views/QNView.h"
#include "base/ui/ColorExtensions.h"
#include "base/ui/TZTexturedView.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(systemFont(11, FontWeight::medium));
    return label;
}

// Each image at both ratios is the same picture: the 2× one, sampled at the middle of each logical
// pixel, matches the 1× one within anti-aliasing.
void expectSamePicture(const QImage& one, const QImage& two, const std::vector<QPointF>& probes) {
    for (const QPointF& p : probes) {
        const QColor a = colorAt(one, p), b = colorAt(two, p);
        EXPECT_NEAR(a.red(), b.red(), 40) << p.x() << "," << p.y();
        EXPECT_NEAR(a.alpha(), b.alpha(), 40) << p.x() << "," << p.y();
    }
}

TEST(GalleryTests, Views) {
    layers::fixtures::LayerTestClock clock;
    QWidget gallery;
    gallery.setAutoFillBackground(true);
    gallery.setPalette(QPalette(QColor(0xF4, 0xF4, 0xF4)));
    auto* grid = new QGridLayout(&gallery);
    grid->setSpacing(12);

    auto* card = new QNView;
    card->setFixedSize(120, 80);
    card->setBackgroundColor(colorWithRGBHex(0xFFFFFF));
    card->setCornerRadius(12);
    card->setBorderColor(colorWithRGBHex(0x2F80ED));
    card->setBorderWidth(2);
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
        gradient->setGradientAngle(45.0 * i);
        grid->addWidget(caption(QStringLiteral("gradient %1°").arg(45 * i)), 0, i + 1);
        grid->addWidget(gradient, 1, i + 1);
    }

    auto* textured = new TZTexturedView;
    textured->setFixedSize(120, 60);
    textured->setTzBackgroundColor(colorWithRGBAHex(0x9B51E0CC));
    auto* catcher = new QNEventCatcherView(textured);
    catcher->setGeometry(20, 15, 80, 30);
    catcher->setBackgroundColor(QColor(255, 255, 255, 120));
    catcher->setCornerRadius(6);
    grid->addWidget(caption("textured view, event catcher"), 2, 0);
    grid->addWidget(textured, 3, 0);

    auto* spaced = new QNLabel(QStringLiteral("Kerning 1.5 and line spacing 6 across two lines of text"));
    spaced->setFont(systemFont(13, FontWeight::regular));
    spaced->setFontKerning(1.5);
    spaced->setLineSpacing(6);
    spaced->setFixedWidth(170);
    grid->addWidget(caption("QNLabel"), 2, 1, 1, 2);
    grid->addWidget(spaced, 3, 1, 1, 2);

    auto* turned = new QNLayerHostingContainerView(clock.animator);
    turned->setFixedSize(80, 80);
    turned->rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {10, 10, 40, 40}, colorWithRGBHex(0xEB5757), 6));
    turned->rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {35, 35, 10, 10}, colorWithRGBHex(0x27AE60)));
    turned->setLayerTransform(layers::Transform3D::rotation(M_PI / 6));
    grid->addWidget(caption("layers turned 30°"), 2, 3);
    grid->addWidget(turned, 3, 3);

    gallery.adjustSize();
    const QImage one = renderWidget(gallery, 1), two = renderWidget(gallery, 2);
    EXPECT_EQ(two.size(), one.size() * 2);
    const QPointF cardMiddle = card->mapTo(&gallery, QPointF(60, 60));
    EXPECT_EQ(colorAt(one, cardMiddle), QColor(Qt::white));
    EXPECT_EQ(colorAt(one, card->mapTo(&gallery, QPointF(1, 1))), QColor(0xF4, 0xF4, 0xF4)) << "outside the rounded corner";
    expectSamePicture(one, two, {cardMiddle, textured->mapTo(&gallery, QPointF(10, 10)), turned->mapTo(&gallery, QPointF(40, 40))});
    testkit::saveGallery(gallery, QStringLiteral("gallery-views"));
}

TEST(GalleryTests, Fonts) {
    QWidget gallery;
    gallery.setAutoFillBackground(true);
    gallery.setPalette(QPalette(Qt::white));
    auto* grid = new QGridLayout(&gallery);
    const std::pair<const char*, FontWeight> weights[] = {
        {"ultra light", FontWeight::ultraLight}, {"thin", FontWeight::thin},   {"light", FontWeight::light},
        {"regular", FontWeight::regular},        {"medium", FontWeight::medium}, {"semibold", FontWeight::semibold},
        {"bold", FontWeight::bold},              {"heavy", FontWeight::heavy},   {"black", FontWeight::black}};
    int row = 0;
    for (const auto& [name, weight] : weights) {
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
    const QPointF tip = popover.placement().arrowTip;
    expectSamePicture(one, two, {tip + QPointF(0, 5), QPointF(110, 60), QPointF(2, 2)});
    testkit::saveGallery(popover, QStringLiteral("gallery-popover"));
    popover.close();

    // The stand-ins of a sample of the named images, each at its own size.
    const NamedImages images;
    QImage strip(QSize(560, 150), QImage::Format_ARGB32_Premultiplied);
    for (double ratio : {1.0, 2.0}) {
        QImage sheet(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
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
            ASSERT_TRUE(image) << name;
            QSize shown = image->pointSize;
            if (shown.height() > 64) shown = shown.scaled(64, 64, Qt::KeepAspectRatio);
            if (x + shown.width() > strip.width() - 8) {
                x = 8;
                y += rowHeight + 8;
                rowHeight = 0;
            }
            painter.drawImage(QRect(QPoint(x, y), shown), image->image);
            x += shown.width() + 10;
            rowHeight = std::max(rowHeight, shown.height());
        }
        painter.end();
        testkit::saveScreenshot(sheet, QStringLiteral("gallery-named-images@%1x").arg(int(ratio)));
    }
}

}  // namespace
}  // namespace quorin
