/*
 * Times repeated change, layout and paint steps of a widget and sums them up as percentiles. The
 * image is allocated before the loop, so its cost is in no sample.
 */
#include "SpecificTools/UI/TestKit/FrameTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorin::testkit {

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // For five samples, p = 50 gives 2.5, rounded up to rank 3, the third smallest. The clamp
    // keeps the rank within the samples.
    const auto rank = std::size_t(std::ceil(p / 100 * double(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

FrameTimes measureFrames(QWidget& widget, int steps, const std::function<void(int)>& change, double pixelRatio) {
    FrameTimes times;
    // At least one pixel, because an image of no size cannot be painted on.
    QImage frame((QSizeF(widget.size()) * pixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(pixelRatio);
    QElapsedTimer timer;
    for (int step = 0; step < steps; ++step) {
        timer.start();
        change(step);
        // Delivers waiting layout requests now, so their cost falls into this step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (widget.layout()) widget.layout()->activate();
        widget.render(&frame);
        times.microseconds.push_back(double(timer.nsecsElapsed()) / 1000);
    }
    times.p50 = percentile(times.microseconds, 50);
    times.p99 = percentile(times.microseconds, 99);
    return times;
}

}  // namespace quorin::testkit
