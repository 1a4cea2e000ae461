/*
 * Gives the facts panel one builder for each of five kinds of item, each turning an item into a
 * section of title widget, value widget and, for paths and locations, a reveal button.
 * registerSpecificationRowBuilders is the way in; the builders that need icons, images or links
 * each capture their own copy of the context, so the shared icon cache and link service live as
 * long as those builders. Texts and ratings get widgets painted here by hand, while paths sit in a
 * container that keeps their control sized to the row.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationRowBuilders.h"

#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/PathControl.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationLabelsView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"

namespace quorin::app {

namespace {

constexpr double kSmallSystemFontSize = 11;
constexpr double kPathFontSize = 11;
// Used for both the path control and its container, so that the one exactly fills the other.
constexpr int kPathHeight = 14;
constexpr double kTitleAlpha = 0.4;
constexpr const char* kRevealImage = "NSImageNameRevealFreestandingTemplate";

// The fading is done through the alpha of the WindowText colour alone, so the title keeps the
// palette's own hue and needs no graphics effect.
QLabel* titleLabel(const std::string& title) {
    auto* label = new QLabel(QString::fromStdString(title));
    label->setFont(systemFont(kSmallSystemFontSize, FontWeight::bold));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(kTitleAlpha));
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// Holds the path control over its whole width. (A control reaching beyond the container, as
// where the control insets its own cells, would lose its first icon here: our painter draws from
// the control's edge, and a child is clipped to its parent.)
class PathContainer final : public QWidget {
public:
    // Reparenting makes the container the control's owner: the control is deleted with it.
    explicit PathContainer(CommonPathControl* control) : control_(control) {
        control->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(control_->sizeHint().width(), kPathHeight); }
    // A minimum width of 0 lets the row shrink below the length of a long path.
    QSize minimumSizeHint() const override { return QSize(0, kPathHeight); }

protected:
    // No layout manages the child, so its geometry has to be set by hand at each resize.
    void resizeEvent(QResizeEvent*) override { control_->setGeometry(rect()); }

private:
    CommonPathControl* control_;
};

// What both kinds of path row share. The Ignored horizontal policy keeps the path's own length
// from deciding how wide the row gets.
void configurePathControl(CommonPathControl& control, const SpecificationRowsContext& context) {
    control.setFocusPolicy(Qt::NoFocus);
    control.setAutoFillBackground(false);
    control.setFont(systemFont(kPathFontSize, FontWeight::regular));
    control.setFixedHeight(kPathHeight);
    control.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    control.setNamedImages(context.images);
}

// The button is made even without a location; a click then does nothing.
QToolButton* revealButton(std::optional<FileUrl> url, const SpecificationRowsContext& context) {
    auto* button = new QToolButton;
    const QString title = QString::fromStdString(QuorinModule::localized("Reveal in Finder"));
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (context.images) button->setIcon(context.images->icon(kRevealImage));
    button->setIconSize(QSize(12, 12));
    // The handler keeps its own copy of the location, as the item may be gone by the time of a
    // click, and with the button as context the connection ends with the button.
    QObject::connect(button, &QToolButton::clicked, button, [url = std::move(url)] {
        if (url) revealInFileManager(*url);
    });
    return button;
}

// All or nothing: a null element, or one that is no PathComponent, gives none for the whole list,
// so a path never shows with a gap. With three elements of which the second is of another kind,
// the result is none and not two components. An empty list gives an empty list, not none.
std::optional<PathComponents> customizedComponents(const PathComponentsRepresentingSpecificationsItem::PathElements& elements) {
    PathComponents components;
    for (const auto& element : elements) {
        auto component = std::dynamic_pointer_cast<const PathComponent>(element);
        if (!component) return std::nullopt;
        components.push_back(std::move(component));
    }
    return components;
}

}  // namespace

MiddleElidedLabel::MiddleElidedLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFont(systemFont(kSmallSystemFontSize, FontWeight::regular));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Assistive technology gets the whole text even while the painted one is elided.
    setAccessibleName(text_);
}

// Worked out anew from the current width and font at each call, so painting, isElided and the tool
// tip cannot disagree.
QString MiddleElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // One pixel to spare over the measured advance, so the text is not elided at its preferred
    // width.
    return QSize(metrics.horizontalAdvance(text_) + 1, metrics.height());
}

QSize MiddleElidedLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

// Setting an empty tip removes the earlier one once the text fits again.
void MiddleElidedLabel::updateToolTip() { setToolTip(isElided() ? text_ : QString()); }

void MiddleElidedLabel::resizeEvent(QResizeEvent*) { updateToolTip(); }

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// The value is clamped here, so painting can rely on 0 to 5: 7 becomes 5 and -1 becomes 0.
RatingLevelIndicator::RatingLevelIndicator(double value, QWidget* parent)
    : QWidget(parent), value_(std::clamp(value, 0.0, kMaximumValue)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(value_));
}

// Each star takes its 12 points and a gap of 1, the last one included: 65 wide and 12 high.
QSize RatingLevelIndicator::sizeHint() const { return QSize(int(kMaximumValue) * (kStarPoints + 1), kStarPoints); }

void RatingLevelIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    // The outline has ten corners, 36 degrees apart, alternating between the outer radius 6 and
    // the inner 2.7. It starts at the top: the first angle is 90 degrees, which gives the point
    // (6, 0).
    const double r = kStarPoints / 2.0, inner = r * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double angle = M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 ? inner : r;
        // The sine is subtracted because the widget's y grows downwards.
        const QPointF point(r + radius * std::cos(angle), r - radius * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    const QColor lit = palette().color(QPalette::WindowText);
    QColor unlit = lit;
    unlit.setAlphaF(0.2f);
    for (int i = 0; i < int(kMaximumValue); ++i) {
        const QPainterPath placed = star.translated(i * (kStarPoints + 1), (height() - kStarPoints) / 2.0);
        painter.fillPath(placed, unlit);
        // The share of this star that is lit. For 3.5 the first three stars get 1, the fourth 0.5
        // and the last 0.
        const double part = std::clamp(value_ - i, 0.0, 1.0);
        if (part <= 0) continue;
        painter.save();
        // Clipping lights the star from its left edge: a share of 0.5 fills a strip 6 wide. The
        // save and restore around it keep the clip from cutting off the next star's unlit shape.
        painter.setClipRect(QRectF(placed.boundingRect().left(), 0, kStarPoints * part, height()));
        painter.fillPath(placed, lit);
        painter.restore();
    }
}

void registerSpecificationRowBuilders(SpecificationsRowBuilders& builders, SpecificationRowsContext context) {
    using Section = SpecificationsItemSection;
    builders.add<StringRepresentingSpecificationsItem>([](const StringRepresentingSpecificationsItem& item) {
        // An item without text still gets its row, with an empty value.
        auto* value = new MiddleElidedLabel(QString::fromStdString(item.text().value_or(std::string())));
        return std::make_shared<Section>(titleLabel(item.title()), value);
    });
    builders.add<PathComponentsRepresentingSpecificationsItem>([context](const PathComponentsRepresentingSpecificationsItem& item) {
        auto* control = new PathControl(nullptr, context.icons);
        configurePathControl(*control, context);
        control->setCustomizedPathComponents(customizedComponents(item.pathComponents()));
        control->rebuildPathControlCells();
        control->applyPathControlCells();
        // The location to reveal comes from the item itself and not from the elements shown, so it
        // may be missing although a path is displayed.
        return std::make_shared<Section>(titleLabel(item.title()), new PathContainer(control), revealButton(item.URLToReveal(), context));
    });
    builders.add<URLRepresentingSpecificationsItem>([context](const URLRepresentingSpecificationsItem& item) {
        auto* control = new CommonPathControl(nullptr, context.icons);
        configurePathControl(*control, context);
        control->setURL(item.url());
        return std::make_shared<Section>(titleLabel(item.title()), new PathContainer(control), revealButton(item.url(), context));
    });
    builders.add<LevelRepresentingSpecificationsItem>([](const LevelRepresentingSpecificationsItem& item) {
        // The level is a share of the full rating: 0.5 lights two and a half stars, and the
        // indicator clamps what falls outside 0 to 1.
        return std::make_shared<Section>(titleLabel(item.title()),
                                         new RatingLevelIndicator(RatingLevelIndicator::kMaximumValue * double(item.level())));
    });
    builders.add<LabelsRepresentingSpecificationsItem>([context](const LabelsRepresentingSpecificationsItem& item) {
        // Stands in the title's place without adding any height to the row.
        auto* spacer = new QWidget;
        spacer->setFixedHeight(0);
        auto* labels = new SpecificationLabelsView(context.images, context.links);
        labels->setLabels(item.labels());
        // setLabels only stores the list; the badges come into being here, so this call has to
        // follow it.
        labels->rebuildLabelButtons();
        // The row has no accessory, hence the null; the badges view is passed again after it
        // besides being the value.
        return std::make_shared<Section>(spacer, labels, nullptr, labels);
    });
}

}  // namespace quorin::app
