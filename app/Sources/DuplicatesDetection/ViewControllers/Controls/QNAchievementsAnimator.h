#pragma once
// QNAchievementsAnimator: presents a view (the unlocked achievements) over a dark, blurred picture
// of the window's content, growing it with a spring from 1 % to full size about a point 25 px from
// its right edge and 22 px from its top, so that point stays where it is; dismissal shrinks it the
// same way and takes the blur and the view away 0.1 s after it starts: the view is handed back
// hidden and without a parent, to whoever owns it.
//
// Widgets cannot be scaled, so while the spring runs the blur view paints a picture of the
// presented view at the current scale and shows the real view once it has settled. The spring
// (mass 1.8, stiffness 301.03, damping 36.73) is cut off after 3.0 s, where it is at full size.
// It steps on the given timer service; with widget animations turned off in the style it jumps to
// the end. Main thread only.

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include "platform/dispatch/TimerService.h"
#include "platform/layers/Animation.h"

namespace quorin {

class QNAchievementsAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr double kSmallestScale = 0.01;
    static constexpr double kDuration = 3.0;
    static constexpr double kRemovalDelay = 0.1;
    static constexpr double kPivotFromRight = 25;
    static constexpr double kPivotFromTop = 22;

    QNAchievementsAnimator(dispatch::TimerService& timers, dispatch::ExecutorPtr executor, QObject* parent = nullptr);
    ~QNAchievementsAnimator() override;

    // `presented` goes into the blur view laid over `presenting`.
    void animatePresentation(QWidget& presented, QWidget& presenting);
    void animateDismissal(QWidget& presented);

    static layers::SpringAnimation spring();
    // The spring's scale `seconds` into a presentation (a dismissal runs it backwards).
    static double presentationScale(double seconds);

    QWidget* blurView() const { return blurView_; }
    bool isAnimating() const { return timer_.isValid(); }
    double currentScale() const { return scale_; }
    // Where the presented view's picture is drawn, in its own coordinates.
    QTransform currentTransform() const;
    QPointF pivot() const;

signals:
    void presentationFinished();
    void dismissalFinished();

private:
    class BlurView;
    void start(bool presenting);
    void step();
    void finish();

    dispatch::TimerService& timers_;
    dispatch::ExecutorPtr executor_;
    dispatch::TimerHandle timer_, removal_;
    QPointer<QWidget> blurView_;
    QPointer<QWidget> presented_;
    QImage presentedPicture_;
    dispatch::MonotonicTime started_{};
    bool presenting_ = true;
    double scale_ = 1;
};

}  // namespace quorin
