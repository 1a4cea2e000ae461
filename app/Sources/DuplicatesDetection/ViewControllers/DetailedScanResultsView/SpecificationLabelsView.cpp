/*
 * Shows a row of badges, one for each specification label, that can act as buttons leading to web
 * links. A badge paints a stretched background image beneath a child text label, and is pressable
 * only while the link service has links. Mouse, Space and accessibility presses all meet in
 * performPress, which sends an action up the responder chain. The row view holds the labels, the
 * images and the link service, and rebuildLabelButtons replaces all badges from them.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationLabelsView.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <qdrawutil.h>

#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "SpecificTools/UI/Accessibility/LeafAccessibleWidget.h"
#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/Responder/ResponderChain.h"

namespace quorin::app {

namespace {

constexpr double kBadgeFontSize = 11;

class AccessibleLabelButton final : public LeafAccessibleWidget {
public:
    explicit AccessibleLabelButton(QWidget* widget) : LeafAccessibleWidget(widget, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        // Reads the text the badge shows, so the spoken name cannot drift from the visible one.
        // The cast relies on this interface being made for SpecificationLabelButton widgets only.
        if (t == QAccessible::Name) return static_cast<SpecificationLabelButton*>(widget())->text();
        return LeafAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The action is listed even for a badge without links; performPress then does nothing.
        if (name == pressAction()) static_cast<SpecificationLabelButton*>(widget())->performPress();
    }
};

}  // namespace

SpecificationLabelButton::SpecificationLabelButton(SpecificationLabel label, const NamedImages* images,
                                                   std::shared_ptr<const TDSService> links, QWidget* parent)
    : QWidget(parent), label_(label), images_(images), links_(std::move(links)), text_(new QLabel(this)) {
    installViewAccessibleFactory<SpecificationLabelButton, AccessibleLabelButton>();
    text_->setText(QString::fromStdString(specificationLabelLocalizedName(label)));
    text_->setFont(systemFont(kBadgeFontSize, FontWeight::regular));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    // Lets presses on the text reach the badge itself, which does the tracking.
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeadingPadding, 0, kTrailingPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Decided once, at construction, while the press handlers ask opensLinks() each time. A badge
    // without links is left out of the tab order.
    setFocusPolicy(opensLinks() ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(text());
    setAlpha(1);
}

std::string SpecificationLabelButton::tdsLinkName(SpecificationLabel label) {
    // Without a default case, a compiler can warn when a new label has no link name here.
    switch (label) {
        case SpecificationLabel::hardlink: return "hardlink";
    }
    return {};
}

QString SpecificationLabelButton::text() const { return text_->text(); }

bool SpecificationLabelButton::opensLinks() const { return links_ && links_->hasLinks(); }

// Returns false without sending anything when there are no links; otherwise the result is that of
// the responder chain.
bool SpecificationLabelButton::performPress() {
    if (!opensLinks()) return false;
    return ResponderChain(this).sendAction(kAction, this);
}

void SpecificationLabelButton::setAlpha(double alpha) {
    alpha_ = alpha;
    QPalette palette = text_->palette();
    QColor color = palette.color(QPalette::WindowText);
    // The alpha is computed from the constant and not from the colour's present alpha, so repeated
    // presses do not fade the text further: going to kPressedAlpha and back to 1 gives exactly
    // kTextAlpha again.
    color.setAlphaF(float(kTextAlpha * alpha));
    palette.setColor(QPalette::WindowText, color);
    text_->setPalette(palette);
    update();
}

QSize SpecificationLabelButton::sizeHint() const {
    const QSize text = text_->sizeHint();
    // The badge is as high as the taller of text and background, and falls back to the text alone
    // when there is no image. The width depends only on the text and the paddings.
    int height = text.height();
    if (images_) {
        if (auto image = images_->image(kBackgroundImage)) height = std::max(height, image->pointSize.height());
    }
    return QSize(kLeadingPadding + text.width() + kTrailingPadding, height);
}

void SpecificationLabelButton::paintEvent(QPaintEvent*) {
    if (!images_) return;
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    auto image = images_->image(kBackgroundImage, ratio);
    if (!image || image->image.isNull()) return;
    // Affects the background only. The text is a child widget that paints itself, which is why
    // setAlpha also changes its palette.
    painter.setOpacity(alpha_);
    const QPixmap pixmap = QPixmap::fromImage(image->image);
    // The caps keep their size; the middle stretches to the badge.
    qDrawBorderPixmap(&painter, rect(), image->capInsets, pixmap);
}

void SpecificationLabelButton::mousePressEvent(QMouseEvent* event) {
    // A press the badge does not handle goes to QWidget, which ignores it, so the parent widget
    // can receive it.
    if (event->button() != Qt::LeftButton || !opensLinks()) return QWidget::mousePressEvent(event);
    event->accept();
    tracking_ = true;
    setAlpha(kPressedAlpha);
}

void SpecificationLabelButton::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return QWidget::mouseMoveEvent(event);
    event->accept();
    // Dragging off the badge restores its normal look and dragging back dims it again; tracking
    // goes on until the left button is released.
    setAlpha(rect().contains(event->position().toPoint()) ? kPressedAlpha : 1.0);
}

void SpecificationLabelButton::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a left press leaves the tracking untouched.
    if (!tracking_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    tracking_ = false;
    setAlpha(1.0);
    // A release outside the badge cancels the press. The state and look are reset first, so the
    // action's handler meets a badge that is no longer pressed.
    if (rect().contains(event->position().toPoint())) performPress();
}

void SpecificationLabelButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->modifiers() && opensLinks()) {
        event->accept();
        performPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

SpecificationLabelsView::SpecificationLabelsView(const NamedImages* images, std::shared_ptr<const TDSService> links, QWidget* parent)
    : QWidget(parent), images_(images), links_(std::move(links)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // Takes up the spare width to the right of the badges.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::vector<SpecificationLabelButton*> SpecificationLabelsView::buttons() const {
    std::vector<SpecificationLabelButton*> found;
    // The children also include the layout, which the cast filters out. Badges come in the order
    // they were created, which is the order of the labels.
    for (QObject* child : children()) {
        if (auto* button = qobject_cast<SpecificationLabelButton*>(child)) found.push_back(button);
    }
    return found;
}

void SpecificationLabelsView::rebuildLabelButtons() {
    auto* box = static_cast<QHBoxLayout*>(layout());
    // buttons() returns a separate list, so deleting children does not disturb this loop. Deleting
    // at once, and not later, means buttons() finds only new badges afterwards.
    for (SpecificationLabelButton* old : buttons()) {
        box->removeWidget(old);
        delete old;
    }
    int index = 0;
    // Missing labels count as an empty list and leave only the stretch. With two labels the badges
    // take indexes 0 and 1, and the stretch moves to 2.
    for (const SpecificationLabel label : labels_.value_or(std::vector<SpecificationLabel>())) {
        // Before the trailing stretch, so the badges keep their widths from the left.
        box->insertWidget(index++, new SpecificationLabelButton(label, images_, links_, this));
    }
    updateGeometry();
}

}  // namespace quorin::app
