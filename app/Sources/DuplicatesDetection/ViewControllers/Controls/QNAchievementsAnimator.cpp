/*
 * Drives the growing and shrinking of one view through a single scale, which an overlay widget
 * reads when it paints. Both directions go through start(), which takes a picture of the view;
 * step() then sets the scale from the time elapsed, and finish() settles it at its end value. A
 * dismissal also sets off a one-shot timer that does the clean-up and reports the end, so it does
 * not wait for the spring.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsAnimator.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace quorin {

namespace {

constexpr dispatch::Duration kFrame = std::chrono::nanoseconds(16'666'667);

double seconds(dispatch::Duration d) { return std::chrono::duration<double>(d).count(); }

// A cheap blur: the picture at an eighth of its size, smoothly scaled back up.
QImage blurred(const QImage& picture) {
    if (picture.isNull()) return picture;
    // 800 x 600 becomes 100 x 75; the floor of 1 px keeps a very small picture from shrinking to
    // an empty one.
    const QSize small = (picture.size() / 8).expandedTo(QSize(1, 1));
    QImage result = picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

}  // namespace

// The overlay is a child of the widget it covers and becomes the parent of the presented view, so
// the view's centred place in the layout also decides where its picture is painted.
class QNAchievementsAnimator::BlurView : public QWidget {
public:
    BlurView(QNAchievementsAnimator& animator, QWidget& over) : QWidget(&over), animator_(&animator) {
        setObjectName(QStringLiteral("achievementsBlurView"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Grabbed while this widget is still hidden, so the overlay is not part of its own
        // backdrop.
        backdrop_ = blurred(over.grab().toImage());
        setGeometry(over.rect());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QRectF(rect()), backdrop_);
        painter.fillRect(rect(), QColor(0, 0, 0, 150));
        // The view outlives an animator that goes away mid-way: then it shows the backdrop alone.
        if (!animator_) return;
        QWidget* presented = animator_->presented_;
        if (!presented || presented->isVisible() || animator_->presentedPicture_.isNull()) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(presented->pos());
        // Combined with the translation above: the scaling acts first, in the view's own
        // coordinates, and the result is then moved to the view's place.
        painter.setTransform(animator_->currentTransform(), true);
        painter.drawImage(QPointF(0, 0), animator_->presentedPicture_);
    }

private:
    QPointer<QNAchievementsAnimator> animator_;
    QImage backdrop_;
};

QNAchievementsAnimator::QNAchievementsAnimator(dispatch::TimerService& timers, dispatch::ExecutorPtr executor, QObject* parent)
    : QObject(parent), timers_(timers), executor_(std::move(executor)) {}

QNAchievementsAnimator::~QNAchievementsAnimator() {
    timer_.cancel();
    removal_.cancel();
}

layers::SpringAnimation QNAchievementsAnimator::spring() {
    layers::SpringAnimation spring("transform.scale");
    spring.mass = 1.8;
    spring.stiffness = 301.03;
    // Critical damping would be 2 * sqrt(1.8 * 301.03), about 46.6; a damped spring below that
    // runs slightly past its target before it settles.
    spring.damping = 36.73;
    spring.duration = kDuration;
    return spring;
}

double QNAchievementsAnimator::presentationScale(double t) {
    if (t <= 0) return kSmallestScale;
    if (t >= kDuration) return 1;
    return kSmallestScale + (1 - kSmallestScale) * spring().progressAt(t);
}

QPointF QNAchievementsAnimator::pivot() const {
    const QSize size = presented_ ? presented_->size() : QSize();
    return QPointF(size.width() - kPivotFromRight, kPivotFromTop);
}

QTransform QNAchievementsAnimator::currentTransform() const {
    const QPointF p = pivot();
    // The leftmost factor acts first: pivot to the origin, scale, and back. For a view 400 px wide
    // the pivot is (375, 22), and at scale 0.01 the corner (0, 0) lands at (371.25, 21.78).
    return QTransform::fromTranslate(-p.x(), -p.y()) * QTransform::fromScale(scale_, scale_) * QTransform::fromTranslate(p.x(), p.y());
}

void QNAchievementsAnimator::animatePresentation(QWidget& presented, QWidget& presenting) {
    // A removal still pending from an earlier dismissal would otherwise take the new view away.
    removal_.cancel();
    if (blurView_) delete blurView_.data();
    blurView_ = new BlurView(*this, presenting);
    presented.setParent(blurView_);
    blurView_->layout()->addWidget(&presented);
    blurView_->layout()->setAlignment(&presented, Qt::AlignCenter);
    presented_ = &presented;
    blurView_->show();
    blurView_->raise();
    start(true);
}

void QNAchievementsAnimator::animateDismissal(QWidget& presented) {
    presented_ = &presented;
    start(false);
    removal_ = timers_.after(std::chrono::milliseconds(100), executor_, [this] {
        removal_ = {};
        timer_.cancel();
        timer_ = {};
        if (presented_) {
            presented_->hide();
            // Detached before the overlay is deleted, because a widget deletes its children with
            // it.
            presented_->setParent(nullptr);
        }
        if (blurView_) blurView_->deleteLater();
        emit dismissalFinished();
    });
}

void QNAchievementsAnimator::start(bool presenting) {
    presenting_ = presenting;
    timer_.cancel();
    if (presented_) {
        // The layout must have given the view its size before the picture is taken.
        if (QLayout* layout = presented_->parentWidget() ? presented_->parentWidget()->layout() : nullptr) layout->activate();
        presented_->show();
        presentedPicture_ = presented_->grab().toImage();
        // Hidden again because the overlay paints the picture only while the real view is not
        // visible.
        presented_->hide();
    }
    started_ = timers_.clock()->monotonicNow();
    scale_ = presenting ? kSmallestScale : 1;
    const bool animates = QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration) != 0;
    // Without animations a presentation ends here, so presentationFinished is emitted before
    // animatePresentation() returns.
    if (!animates) return finish();
    timer_ = timers_.schedule({started_ + kFrame, kFrame}, executor_, [this] { step(); });
    if (blurView_) blurView_->update();
}

void QNAchievementsAnimator::step() {
    const double t = seconds(timers_.clock()->monotonicNow() - started_);
    const double grown = presentationScale(t);
    // Mirrors the growth: 1 + 0.01 - 0.01 = 1 at the start, falling towards 0.01 as the spring
    // nears 1.
    scale_ = presenting_ ? grown : 1 + kSmallestScale - grown;
    if (blurView_) blurView_->update();
    if (t >= kDuration) finish();
}

void QNAchievementsAnimator::finish() {
    timer_.cancel();
    timer_ = {};
    scale_ = presenting_ ? 1 : kSmallestScale;
    if (presenting_) {
        if (presented_) presented_->show();
        emit presentationFinished();
    }
    if (blurView_) blurView_->update();
}

}  // namespace quorin
