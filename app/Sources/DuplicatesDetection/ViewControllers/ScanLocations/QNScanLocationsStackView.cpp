/*
 * Draws up to three location pictures as a stack, each lower one larger and more opaque, with the
 * single location's name or a folder count as the title. setScanLocations() replaces everything:
 * it throws away the old observations and icons, rebuilds, and subscribes to the new view models,
 * whose later changes reach the icon or the title directly. Changes of size, font, text or count
 * end in relayout(), which places the icons and the title by hand as there is no layout manager.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNScanLocationsStackView.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace quorin {

namespace {
// Indexed from the top icon. relayout() gives the last icon the full size whatever the count, so
// with a size of 100 three icons are 70, 85 and 100, and two are 70 and 100.
constexpr float kSizeFactors[QNScanLocationsStackView::kMaximumIconCount] = {0.7f, 0.85f, 1.0f};
}

// Draws its image scaled to fit, centred and at its opacity: a label would stretch it or crop it.
class QNScanLocationsStackView::IconView final : public QWidget {
public:
    IconView(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }
    const QImage& image() const { return image_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(opacity_);
        // A 64 by 32 image in a 100 by 100 widget becomes 100 by 50, placed at y 25. Small images
        // are scaled up too.
        QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
    const double opacity_;
};

QNScanLocationsStackView::QNScanLocationsStackView(QWidget* parent) : QWidget(parent) {
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("title"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stack speaks for itself: the label would repeat its name.
    titleLabel_->setAccessibleName(QString());
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(textColor_);
    setFocusPolicy(Qt::NoFocus);
    updateTitle();
}

QNScanLocationsStackView::~QNScanLocationsStackView() = default;

void QNScanLocationsStackView::setScanLocations(std::vector<QNScanLocationViewModelPtr> locations) {
    // Observations go before the icons they update are deleted. Null locations are taken out
    // before rebuild(), which counts the locations and dereferences them.
    observations_.clear();
    for (const auto& icon : icons_) delete icon.data();
    icons_.clear();
    scanLocations_ = std::move(locations);
    scanLocations_.erase(std::remove(scanLocations_.begin(), scanLocations_.end(), nullptr), scanLocations_.end());
    rebuild();
}

void QNScanLocationsStackView::rebuild() {
    const int n = static_cast<int>(std::min<std::size_t>(scanLocations_.size(), kMaximumIconCount));
    for (int i = 0; i < n; ++i) {
        const auto& location = scanLocations_[static_cast<std::size_t>(i)];
        // Opacity grows towards the last icon: 1/3, 2/3 and 1 for three, 1/2 and 1 for two, 1 for
        // one. The title still counts the locations beyond the third, which get no icon.
        auto* icon = new IconView(static_cast<double>(static_cast<float>(i + 1) / static_cast<float>(n)), this);
        icon->setImage(location->image().value_or(QImage()));
        icon->show();
        icon->raise();
        icons_.emplace_back(icon);
        // Weak on both sides: the callback neither keeps the location alive nor touches a deleted
        // icon.
        QPointer<IconView> weakIcon(icon);
        std::weak_ptr<QNScanLocationViewModel> weakLocation = location;
        observations_.push_back(location->observe(QNScanLocationViewModel::kImageKey, kv::kObserveNew, [weakIcon, weakLocation](const kv::Change&) {
            auto strong = weakLocation.lock();
            if (weakIcon && strong) weakIcon->setImage(strong->image().value_or(QImage()));
        }));
    }
    // With more than one location the title is a count, which no rename changes.
    if (scanLocations_.size() == 1) {
        // The shown name is computed: a custom name set later is announced under its own key.
        for (const char* key : {QNScanLocationViewModel::kNameKey, QNScanLocationViewModel::kCustomLocationNameKey}) {
            observations_.push_back(scanLocations_.front()->observe(key, kv::kObserveNew, [this](const kv::Change&) { updateTitle(); }));
        }
    }
    updateTitle();
}

// An empty list gives a count of 0, and a single location without a name an empty title. The
// accessible name gets the full text, while the label may show it shortened.
void QNScanLocationsStackView::updateTitle() {
    if (scanLocations_.size() == 1) {
        title_ = QString::fromStdString(scanLocations_.front()->name().value_or(std::string()));
    } else {
        const auto count = static_cast<int>(std::min<std::size_t>(scanLocations_.size(), INT32_MAX));
        title_ = count == 1 ? tr("1 folder") : tr("%1 folders").arg(count);
    }
    setAccessibleName(title_);
    updateGeometry();
    relayout();
}

void QNScanLocationsStackView::setIconSize(double size) {
    iconSize_ = size;
    updateGeometry();
    relayout();
}

void QNScanLocationsStackView::setTextHidden(bool hidden) {
    textHidden_ = hidden;
    titleLabel_->setVisible(!hidden);
    updateGeometry();
    relayout();
}

void QNScanLocationsStackView::setTextColor(QColor color) {
    textColor_ = color;
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, color.isValid() ? color : QColor(Qt::white));
    titleLabel_->setPalette(palette);
}

// The stack owns these widgets; the next setScanLocations() deletes them.
std::vector<QWidget*> QNScanLocationsStackView::iconViews() const {
    std::vector<QWidget*> views;
    for (const auto& icon : icons_) views.push_back(icon.data());
    return views;
}

QImage QNScanLocationsStackView::imageOfIconView(const QWidget* icon) {
    auto* view = dynamic_cast<const IconView*>(icon);
    return view ? view->image() : QImage();
}

double QNScanLocationsStackView::opacityOfIconView(const QWidget* icon) {
    auto* view = dynamic_cast<const IconView*>(icon);
    return view ? view->opacity() : 0;
}

int QNScanLocationsStackView::titleHeight() const { return textHidden_ ? 0 : QFontMetrics(titleLabel_->font()).height(); }

// Three icons need two steps plus one full icon. The width leaves the title out, so a long name is
// shortened rather than widening the stack.
QSize QNScanLocationsStackView::sizeHint() const {
    const int n = static_cast<int>(icons_.size());
    const double icons = n == 0 ? 0 : kIconStep * (n - 1) + iconSize_;
    return QSize(qRound(iconSize_), qRound(icons) + titleHeight());
}

void QNScanLocationsStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void QNScanLocationsStackView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        titleLabel_->setFont(font());
        updateGeometry();
        relayout();
    }
}

void QNScanLocationsStackView::relayout() {
    const int n = static_cast<int>(icons_.size());
    const double width = this->width();
    double lastBottom = 0;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const double side = last ? iconSize_ : static_cast<double>(static_cast<float>(iconSize_) * kSizeFactors[i]);
        const double top = kIconStep * i;
        // The last icon takes the whole width and its image is centred inside; the others are
        // centred squares: in a width of 200, a 70 px one starts at x 65.
        const double iconWidth = last ? width : side;
        icons_[static_cast<std::size_t>(i)]->setGeometry(qRound((width - iconWidth) / 2), qRound(top), qRound(iconWidth), qRound(side));
        if (last) lastBottom = top + side;
    }
    if (textHidden_) return;
    // Below the last icon, or pinned to the bottom when there is none.
    const int top = n == 0 ? height() - titleHeight() : qRound(lastBottom);
    titleLabel_->setGeometry(0, top, this->width(), titleHeight());
    // Shortened from title_ and not from the label's own text, so widening the stack brings the
    // full name back.
    titleLabel_->setText(QFontMetrics(titleLabel_->font()).elidedText(title_, Qt::ElideMiddle, this->width()));
}

}  // namespace quorin
