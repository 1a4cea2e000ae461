/*
 * Paints a layer tree with QPainter and works out which part of the host must be repainted between
 * two states of it. renderLayerTree folds the direction of y and the painter's transform into one
 * root transform, and Renderer descends from there: shadow first, then the body, through an
 * offscreen picture where group opacity, a mask or rasterizing asks for one. DamageTracker uses a
 * matching descent that paints nothing, notes what layers show and compares that with its notes
 * from the call before. Blurred shadows and rasterized pictures are kept on the layers and reused
 * while their inputs match.
 */
#include "platform/layers/LayerRenderer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <typeinfo>

#include "platform/layers/Layer.h"
#include "platform/layers/detail/Geometry.h"
#include "platform/layers/detail/RasterCache.h"
#include "platform/layers/detail/ShadowCache.h"

namespace quorin::layers {

namespace detail {

namespace {

QPainterPath roundedBounds(const QRectF& bounds, double radius) {
    QPainterPath path;
    if (radius > 0) {
        path.addRoundedRect(bounds, radius, radius);
    } else {
        path.addRect(bounds);
    }
    return path;
}

// The largest factor by which `t` stretches a length.
double maxScale(const QTransform& t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QRectF snapped(const QRectF& r, double ratio) {
    const double left = std::floor(r.left() * ratio) / ratio, top = std::floor(r.top() * ratio) / ratio;
    const double right = std::ceil(r.right() * ratio) / ratio, bottom = std::ceil(r.bottom() * ratio) / ratio;
    return QRectF(left, top, right - left, bottom - top);
}

// Expects an area from snapped(): its size times the ratio is then whole but for rounding error,
// which lround removes where a plain cast could lose a pixel. The ratio set on the image lets
// painters work in logical units, and the fill is needed because a new QImage holds undefined
// pixels.
QImage transparentBuffer(const QRectF& area, double ratio) {
    QImage image(QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Whether `source` pixels drawn into `dest` (logical) come out larger on the device.
bool magnifies(const QPainter& p, const QRectF& dest, const QRectF& source) {
    const QTransform& t = p.deviceTransform();
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    // Compared in device pixels, and growth along one axis is enough. Ten source pixels drawn 10
    // points wide at ratio 2 cover 20, so they count as magnified; the small tolerance keeps a
    // one-to-one drawing from counting through rounding.
    return dest.width() * sx > source.width() + 1e-6 || dest.height() * sy > source.height() + 1e-6;
}

void drawImagePart(QPainter& p, const QRectF& dest, const QImage& image, const QRectF& source, ContentsFilter filter) {
    const bool sharp = filter == ContentsFilter::Nearest && magnifies(p, dest, source);
    if (!sharp) {
        p.drawImage(dest, image, source);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dest, image, source);
    p.restore();
}

// Cuts the image at the edges of `center` into a 3 × 3 grid whose corners keep their size in
// points while the middle stretches. A 30-pixel image at scale 2, with its middle third as the
// centre, is cut at 0, 10, 20 and 30; in bounds 100 wide those cuts land at 0, 5, 95 and 100. The
// scale must be above 0, as it divides.
void drawNineParts(QPainter& p, const QImage& image, const QRectF& target, const QRectF& center, double scale, ContentsFilter filter) {
    const double w = image.width(), h = image.height();
    const double sx[4] = {0, center.left() * w, center.right() * w, w};
    const double sy[4] = {0, center.top() * h, center.bottom() * h, h};
    double left = sx[1] / scale, right = (w - sx[2]) / scale, top = sy[1] / scale, bottom = (h - sy[2]) / scale;
    // Corners that do not fit shrink together rather than overlap.
    if (left + right > target.width() && left + right > 0) {
        const double f = target.width() / (left + right);
        left *= f;
        right *= f;
    }
    if (top + bottom > target.height() && top + bottom > 0) {
        const double f = target.height() / (top + bottom);
        top *= f;
        bottom *= f;
    }
    const double dx[4] = {target.left(), target.left() + left, target.right() - right, target.right()};
    const double dy[4] = {target.top(), target.top() + top, target.bottom() - bottom, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF source(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const QRectF dest(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            if (source.width() > 0 && source.height() > 0 && dest.width() > 0 && dest.height() > 0) {
                drawImagePart(p, dest, image, source, filter);
            }
        }
    }
}

// The part of `image` that is not wholly transparent (pixels), kept per image: a large picture that
// is mostly clear (a sweep, a glow) is then drawn by its visible part alone.
QRect visiblePart(const QImage& image) {
    struct Entry {
        qint64 key;
        QRect visible;
    };
    // Kept per thread, so no lock is needed, and searched in a line, as it holds at most 16
    // entries; the oldest is dropped first. The key is QImage's cacheKey, which changes when the
    // pixels are altered, so a changed picture is scanned again.
    thread_local std::vector<Entry> known;
    const qint64 key = image.cacheKey();
    for (const Entry& entry : known) {
        if (entry.key == key) return entry.visible;
    }
    QRect visible = image.rect();
    if (image.hasAlphaChannel()) {
        const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                                ? image
                                : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The box starts inside out, so the first visible pixel sets all four sides; if right is
        // still −1 at the end, no pixel was visible and the result is a null rectangle.
        int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(row[x]) == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        visible = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
    // Only large pictures are worth it; a few are kept.
    if (known.size() >= 16) known.erase(known.begin());
    known.push_back({key, visible});
    return visible;
}

// Where an image shown with `gravity` lands in the bounds `b`, before an unflipped tree's mirror,
// and which of its pixels are drawn there; nine parts fill the bounds. A large picture that is
// mostly clear is drawn by its visible part alone.
struct ImagePlacement {
    QRectF target;
    QRectF source;
    bool nineParts = false;
};

ImagePlacement placeImage(const QImage& image, const QRectF& b, ContentsGravity gravity, const QRectF& center, double scale) {
    if (scale <= 0) scale = 1;
    const QSizeF natural(image.width() / scale, image.height() / scale);
    const QRectF whole(QPointF(0, 0), QSizeF(image.size()));
    switch (gravity) {
        case ContentsGravity::Resize: {
            if (center != QRectF(0, 0, 1, 1)) return {b, whole, true};
            if (image.width() * image.height() < 512 * 512) return {b, whole};
            const QRect visible = visiblePart(image);
            if (visible.isEmpty()) return {};
            const double fx = b.width() / whole.width(), fy = b.height() / whole.height();
            return {QRectF(b.left() + visible.left() * fx, b.top() + visible.top() * fy, visible.width() * fx, visible.height() * fy),
                    QRectF(visible)};
        }
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            if (natural.isEmpty()) return {};
            const double fx = b.width() / natural.width(), fy = b.height() / natural.height();
            const double f = gravity == ContentsGravity::ResizeAspect ? std::min(fx, fy) : std::max(fx, fy);
            QRectF target(QPointF(), natural * f);
            target.moveCenter(b.center());
            return {target, whole};
        }
        case ContentsGravity::Center: {
            QRectF target(QPointF(), natural);
            target.moveCenter(b.center());
            return {target, whole};
        }
    }
    return {};
}

// Images are stored top row first: where y grows upwards they are mirrored back within the bounds.
QTransform imageMirror(const QRectF& b, bool flipped) {
    // Maps y to top + bottom − y, which turns the bounds onto themselves: for bounds from 10 to
    // 30, y = 10 goes to 30 and y = 25 to 15.
    return flipped ? QTransform() : QTransform(1, 0, 0, -1, 0, b.top() + b.bottom());
}

void drawImageContents(QPainter& p, const QImage& image, const QRectF& b, ContentsGravity gravity, const QRectF& center,
                       double scale, ContentsFilter filter, bool flipped) {
    const ImagePlacement placed = placeImage(image, b, gravity, center, scale);
    if (placed.target.isEmpty()) return;
    p.save();
    p.setTransform(imageMirror(b, flipped), true);
    if (placed.nineParts) {
        drawNineParts(p, image, b, center, scale <= 0 ? 1 : scale, filter);
    } else {
        drawImagePart(p, placed.target, image, placed.source, filter);
    }
    p.restore();
}

// Whether two transforms are the same to the last bit (an animation's next frame may differ by little).
bool sameTransform(const QTransform& a, const QTransform& b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() &&
           a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33();
}

}  // namespace

// Walks one tree for one painting or one comparison, with the pixel ratio and the direction of y
// fixed throughout. drawLayer and collect both take transforms from placement and order from
// drawingOrder. A change to how one of them places, clips or orders layers must be made in the
// other too, or the damage reported will not match what is painted.
class Renderer {
public:
    Renderer(double ratio, bool flipped) : ratio_(ratio), flipped_(flipped) {}

    // `target`: the part of the host to draw (logical); `whole`: all of the host, what a kept picture
    // covers so that drawing a part does not replace it.
    void drawLayer(QPainter& p, const Layer& layer, const QTransform& parentToLogical, const QRectF& target, const QRectF& whole) {
        const PresentedView v = layer.presentedView();
        const auto placed = placement(v, parentToLogical);
        if (!placed) return;
        const auto& [opacity, toSuper, toLogical] = *placed;
        // Painted first and straight into the painter, so it lies beneath the body and is touched
        // by neither the layer's own mask nor its clip.
        if (v.number(LayerProperty::ShadowOpacity) > 0) drawShadow(p, layer, v, toSuper, parentToLogical, opacity);
        // Opacity on a layer with sublayers applies to them as one picture: two overlapping
        // sublayers under 0.5, drawn one by one, would show the lower through the upper. A layer
        // without sublayers can just lower the painter's opacity. A mask needs a buffer because it
        // multiplies the alpha of what was drawn, which must not include what lies behind the
        // layer.
        const bool buffered = layer.mask_ || (opacity < 1 && !layer.sublayers_.empty()) || layer.rasterize_;
        if (!buffered) {
            p.save();
            p.setOpacity(p.opacity() * opacity);
            drawBody(p, layer, v, toLogical, target, whole);
            p.restore();
            return;
        }
        std::uint64_t revision = 14695981039346656037ull;
        const bool cacheable = layer.rasterize_ && stillSubtree(layer, revision);
        const QRectF& reach = cacheable ? whole : target;
        QRectF area = subtreeRect(layer, v, toLogical) & reach;
        if (layer.mask_) {
            const PresentedView mv = layer.mask_->presentedView();
            area &= subtreeRect(*layer.mask_, mv, toSuperlayer(mv) * toLogical);
        }
        area = snapped(area, ratio_) & snapped(reach, ratio_);
        if (area.isEmpty()) return;
        auto& raster = layer.rasterCache_;
        // Each input that shapes the picture must match. Opacity is left out because it is applied
        // when the picture is drawn, not when it is made.
        if (cacheable && raster && raster->revision == revision && raster->toLogical == toLogical && raster->area == area &&
            raster->pixelRatio == ratio_ && raster->flipped == flipped_) {
            p.save();
            p.resetTransform();
            p.setOpacity(p.opacity() * opacity);
            p.drawImage(area.topLeft(), raster->image);
            p.restore();
            return;
        }
        QImage buffer = transparentBuffer(area, ratio_);
        {
            QPainter bp(&buffer);
            bp.setRenderHints(p.renderHints());
            // Puts the area's corner at the buffer's origin: with an area at (20, 10), what would
            // land at (30, 40) on the host lands at (10, 30) in the buffer. It is multiplied on
            // the right, so it acts last.
            const QTransform shift = QTransform::fromTranslate(-area.x(), -area.y());
            const QRectF local(QPointF(0, 0), area.size());
            drawBody(bp, layer, v, toLogical * shift, local, local);
            if (layer.mask_) {
                QImage mask = transparentBuffer(area, ratio_);
                {
                    QPainter mp(&mask);
                    mp.setRenderHints(p.renderHints());
                    // Drawn as a full layer, with its own opacity, shadow, sublayers and mask. If
                    // it is hidden the mask picture stays clear, and the step below then wipes the
                    // whole buffer.
                    drawLayer(mp, *layer.mask_, toLogical * shift, local, local);
                }
                bp.resetTransform();
                bp.setOpacity(1);
                // DestinationIn keeps what is in the buffer and multiplies it by the mask's alpha;
                // the mask's colours have no effect.
                bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                bp.drawImage(QPointF(0, 0), mask);
            }
        }
        p.save();
        p.resetTransform();
        p.setOpacity(p.opacity() * opacity);
        p.drawImage(area.topLeft(), buffer);
        p.restore();
        if (cacheable) {
            if (!raster) raster = std::make_unique<RasterCache>();
            *raster = RasterCache{revision, toLogical, area, ratio_, flipped_, std::move(buffer)};
        } else if (raster) {
            raster.reset();
        }
    }

private:
    // Whether nothing in the layer's subtree (masks included) animates; folds which layers it
    // holds, in order, and their revisions into `revision`.
    static bool stillSubtree(const Layer& layer, std::uint64_t& revision) {
        constexpr std::uint64_t kPrime = 1099511628211ull;
        // The address tells which layer this is and the revision what state it is in; the
        // multiplication after each makes order count, so swapping two sublayers changes the key.
        // The walk stops at the first layer that has animations and leaves the key half made, so
        // it means something only when the answer is true.
        revision = (revision ^ std::uint64_t(reinterpret_cast<std::uintptr_t>(&layer))) * kPrime;
        revision = (revision ^ layer.changeRevision_) * kPrime;
        if (!layer.animations_.empty()) return false;
        if (layer.mask_ && !stillSubtree(*layer.mask_, revision)) return false;
        for (const auto& sublayer : layer.sublayers_) {
            if (!stillSubtree(*sublayer, revision)) return false;
        }
        return true;
    }

    struct Placement {
        double opacity;
        QTransform toSuper;
        QTransform toLogical;
    };
    // A layer's own opacity and where it lands; none when it shows nothing (hidden, clear, flat).
    static std::optional<Placement> placement(const PresentedView& v, const QTransform& parentToLogical) {
        if (v.get<bool>(LayerProperty::Hidden)) return std::nullopt;
        const double opacity = std::min(1.0, v.number(LayerProperty::Opacity));
        if (opacity <= 0) return std::nullopt;
        const QTransform toSuper = toSuperlayer(v);
        const QTransform toLogical = toSuper * parentToLogical;
        if (!toLogical.isInvertible()) return std::nullopt;
        return Placement{opacity, toSuper, toLogical};
    }

    static QTransform toSuperlayer(const PresentedView& v) {
        return layerToSuperlayer(v.get<QRectF>(LayerProperty::Bounds), v.get<QPointF>(LayerProperty::AnchorPoint),
                                 v.get<QPointF>(LayerProperty::Position), v.get<Transform3D>(LayerProperty::Transform));
    }

    // Draws in layer coordinates and leaves transform, clip and opacity to the caller, because it
    // serves twice: drawBody calls it for the picture itself and drawShadow for the silhouette.
    void drawOwn(QPainter& p, const Layer& layer, const PresentedView& v) const {
        const QRectF bounds = v.get<QRectF>(LayerProperty::Bounds);
        const double radius = v.number(LayerProperty::CornerRadius);
        const QColor background = v.get<QColor>(LayerProperty::BackgroundColor);
        if (background.isValid() && background.alpha() > 0) {
            if (radius > 0) {
                p.fillPath(roundedBounds(bounds, radius), background);
            } else {
                p.fillRect(bounds, background);
            }
        }
        if (const auto& image = v.get<ImageRef>(LayerProperty::Contents); image && !image->isNull()) {
            drawImageContents(p, *image, bounds, ContentsGravity(v.get<int>(LayerProperty::ContentsGravity)),
                              v.get<QRectF>(LayerProperty::ContentsCenter), v.number(LayerProperty::ContentsScale),
                              ContentsFilter(v.get<int>(LayerProperty::MagnificationFilter)), flipped_);
        }
        layer.drawContents(p, v, flipped_);
    }

    static void drawBorder(QPainter& p, const PresentedView& v) {
        const double width = v.number(LayerProperty::BorderWidth);
        const QColor color = v.get<QColor>(LayerProperty::BorderColor);
        if (width <= 0 || !color.isValid() || color.alpha() == 0) return;
        // A pen is centred on its path, so the path is moved in by half the width to keep the
        // border within the bounds. A width of 4 on bounds from 0 to 100 puts the path at 2 and
        // 98, and a corner radius of 10 becomes 8, so the outer curve still has 10.
        const QRectF inner = v.get<QRectF>(LayerProperty::Bounds).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const double radius = std::max(0.0, v.number(LayerProperty::CornerRadius) - width / 2);
        p.strokePath(roundedBounds(inner, radius), QPen(color, width));
    }

    // The layer's own drawing, its sublayers above it and its border above them.
    void drawBody(QPainter& p, const Layer& layer, const PresentedView& v, const QTransform& toLogical, const QRectF& target,
                  const QRectF& whole) {
        p.save();
        p.setWorldTransform(toLogical);
        // The clip covers the sublayers and the border too, and lasts until the restore below.
        // IntersectClip narrows the clips of masking ancestors instead of replacing them.
        if (v.get<bool>(LayerProperty::MasksToBounds)) {
            p.setClipPath(roundedBounds(v.get<QRectF>(LayerProperty::Bounds), v.number(LayerProperty::CornerRadius)),
                          Qt::IntersectClip);
        }
        drawOwn(p, layer, v);
        for (const Layer* sublayer : drawingOrder(layer)) drawLayer(p, *sublayer, toLogical, target, whole);
        p.setWorldTransform(toLogical);
        drawBorder(p, v);
        p.restore();
    }

    static std::vector<const Layer*> drawingOrder(const Layer& layer) {
        std::vector<const Layer*> order;
        order.reserve(layer.sublayers_.size());
        for (const auto& sublayer : layer.sublayers_) order.push_back(sublayer.get());
        // Stable, so sublayers with equal zPosition keep the order of the sublayer list, the later
        // one on top. The values compared are the shown ones, so an animated zPosition reorders
        // while it runs.
        std::stable_sort(order.begin(), order.end(), [](const Layer* a, const Layer* b) {
            return a->presentedView().number(LayerProperty::ZPosition) < b->presentedView().number(LayerProperty::ZPosition);
        });
        return order;
    }

public:
    // What one layer shows, as much as decides its own pixels, and where they lie (logical).
    struct Shown {
        // Serves as the key that pairs two notes of one layer. Once collected it is only compared,
        // never followed, because the layer may be gone by the next comparison.
        const Layer* layer = nullptr;
        std::uint64_t revision = 0;
        // Its place in the drawing order, from the root down (stackKey): a container moved among
        // its siblings changes the place of everything in it, whose pixels then lie above or below
        // others than before.
        std::uint64_t stack = 0;
        QTransform toLogical;
        double opacity = 1;
        QRectF clip;
        bool masksToBounds = false;
        QRgb shadowColor = 0;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        QSizeF shadowOffset;
        Overrides animated;  // the animated values it draws with
        QRectF rect;
        // Where it turns (and casts no shadow): the corners of its drawing, a little outside, so
        // that a turning square asks for its own area rather than all of its bounding box.
        QPolygonF outline;

        bool sameAs(const Shown& o) const {
            if (revision != o.revision || stack != o.stack || opacity != o.opacity || clip != o.clip ||
                masksToBounds != o.masksToBounds || shadowColor != o.shadowColor || shadowOpacity != o.shadowOpacity ||
                shadowRadius != o.shadowRadius || shadowOffset != o.shadowOffset || !sameTransform(toLogical, o.toLogical) ||
                animated.size() != o.animated.size()) {
                return false;
            }
            for (std::size_t i = 0; i < animated.size(); ++i) {
                if (animated[i].first != o.animated[i].first || !valuesEqual(animated[i].second, o.animated[i].second)) return false;
            }
            return true;
        }
    };

    // The place in the drawing order of the `order`th sublayer of `parent`, whose own place is
    // `parentStack` (splitmix64 over the three: distinct places collide about once in 2^64).
    static std::uint64_t stackKey(std::uint64_t parentStack, const Layer* parent, std::size_t order) {
        auto mix = [](std::uint64_t x) {
            x += 0x9e3779b97f4a7c15ULL;
            x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
            x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
            return x ^ (x >> 31);
        };
        return mix(mix(mix(parentStack) ^ reinterpret_cast<std::uintptr_t>(parent)) ^ static_cast<std::uint64_t>(order));
    }

    // Notes what `layer` and its subtree show (as drawLayer would draw them) into `out`; `stack`
    // is the layer's place in the drawing order (stackKey).
    void collect(const Layer& layer, std::uint64_t stack, const QTransform& parentToLogical, double parentOpacity,
                 const QRectF& clip, std::vector<Shown>& out) const {
        const PresentedView v = layer.presentedView();
        const auto placed = placement(v, parentToLogical);
        // Nothing is noted for a layer that shows nothing, nor for its subtree. If it was shown
        // before, its notes are then missing from the new list, and the tracker repaints the old
        // places.
        if (!placed) return;
        const auto& [opacity, toSuper, toLogical] = *placed;
        Shown shown;
        shown.layer = &layer;
        // Moving in the tree or taking sublayers leaves the layer's own drawing as it was: what it
        // draws comes from its content, its place, opacity and clipping, and its shadow.
        shown.revision = layer.shownContentRevision();
        shown.masksToBounds = v.get<bool>(LayerProperty::MasksToBounds);
        shown.shadowColor = v.get<QColor>(LayerProperty::ShadowColor).rgba();
        shown.shadowOpacity = v.number(LayerProperty::ShadowOpacity);
        shown.shadowRadius = v.number(LayerProperty::ShadowRadius);
        shown.shadowOffset = v.get<QSizeF>(LayerProperty::ShadowOffset);
        shown.stack = stack;
        shown.toLogical = toLogical;
        shown.opacity = parentOpacity * opacity;
        shown.clip = clip;
        for (const auto& [id, value] : *v.overrides_) {
            // A value the layer's drawing does not read (one that only drives display()) changes no pixel.
            if (id < PropertyId(LayerProperty::Count) || (layer.schema_->spec(id).flags & kAffectsContent)) {
                shown.animated.emplace_back(id, value);
            }
        }
        std::sort(shown.animated.begin(), shown.animated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        shown.rect = ownRect(layer, v, toSuper, parentToLogical, shown.outline) & clip;
        out.push_back(std::move(shown));

        QRectF inner = clip;
        // mapRect gives the upright box around turned bounds, so the noted clip may be larger than
        // the one used in drawing, which errs towards repainting more.
        if (v.get<bool>(LayerProperty::MasksToBounds)) inner &= toLogical.mapRect(v.get<QRectF>(LayerProperty::Bounds));
        if (layer.mask_) {
            const PresentedView mv = layer.mask_->presentedView();
            // SIZE_MAX stands in for the mask's order, an index no sublayer has. Its opacity
            // starts again at 1, since it is drawn into a picture of its own, and it can change
            // pixels only where the masked layer draws, hence the clip.
            collect(*layer.mask_, stackKey(stack, &layer, SIZE_MAX), toLogical, 1, clip & subtreeRect(layer, v, toLogical), out);
            inner &= subtreeRect(*layer.mask_, mv, toSuperlayer(mv) * toLogical);
        }
        const std::vector<const Layer*> sublayers = drawingOrder(layer);
        for (std::size_t i = 0; i < sublayers.size(); ++i) {
            collect(*sublayers[i], stackKey(stack, &layer, i), toLogical, shown.opacity, inner, out);
        }
    }

private:
    // Where the layer's own drawing (background, image, border, a subclass's drawing) and its
    // shadow can reach, in logical coordinates.
    QRectF ownRect(const Layer& layer, const PresentedView& v, const QTransform& toSuper, const QTransform& parentToLogical,
                   QPolygonF& outline) const {
        const QRectF bounds = v.get<QRectF>(LayerProperty::Bounds);
        // A plain layer draws nothing but its background, image and border: a large, mostly clear
        // image turning in empty bounds changes only where its visible part goes.
        QRectF local = typeid(layer) == typeid(Layer) ? QRectF() : layer.drawingExtent(v);
        const QColor background = v.get<QColor>(LayerProperty::BackgroundColor);
        const QColor border = v.get<QColor>(LayerProperty::BorderColor);
        if ((background.isValid() && background.alpha() > 0) ||
            (v.number(LayerProperty::BorderWidth) > 0 && border.isValid() && border.alpha() > 0)) {
            local |= bounds;
        }
        // Its sublayers' clip is noted as a rectangle: the rounded corners it cuts off them are
        // its own to repaint when its radius changes.
        if (v.get<bool>(LayerProperty::MasksToBounds) && v.number(LayerProperty::CornerRadius) > 0) local |= bounds;
        if (const auto& image = v.get<ImageRef>(LayerProperty::Contents); image && !image->isNull()) {
            const ImagePlacement placed = placeImage(*image, bounds, ContentsGravity(v.get<int>(LayerProperty::ContentsGravity)),
                                                     v.get<QRectF>(LayerProperty::ContentsCenter), v.number(LayerProperty::ContentsScale));
            local |= imageMirror(bounds, flipped_).mapRect(placed.target);
        }
        const QTransform toLogical = toSuper * parentToLogical;
        QRectF area = local.isEmpty() ? QRectF() : toLogical.mapRect(local);
        const QColor shadow = v.get<QColor>(LayerProperty::ShadowColor);
        if (v.number(LayerProperty::ShadowOpacity) > 0 && shadow.isValid() && shadow.alpha() > 0) {
            const QPainterPath& path = v.get<QPainterPath>(LayerProperty::ShadowPath);
            const QRectF shape = path.isEmpty() ? local | layer.drawingExtent(v) : path.boundingRect();
            // Must match the margin in drawShadow, or the outer blur would be left behind when the
            // shadow moves. A radius of 3 gives 5 + 1 = 6.
            const double margin = std::ceil(std::max(0.0, v.number(LayerProperty::ShadowRadius)) * 1.5) + 1;
            const QSizeF offset = v.get<QSizeF>(LayerProperty::ShadowOffset);
            const QTransform shadowToLogical = toSuper * QTransform::fromTranslate(offset.width(), offset.height()) * parentToLogical;
            if (!shape.isEmpty()) area |= shadowToLogical.mapRect(shape.adjusted(-margin, -margin, margin, margin));
            return area;
        }
        // The weaker of the two scales, so that the margin below, given in layer units, comes to
        // at least two points along both axes: at scale 0.5 it is 4 units. A scale near 0 would
        // make it huge, so such a layer keeps its plain rectangle.
        const double scale = std::min(std::hypot(toLogical.m11(), toLogical.m12()), std::hypot(toLogical.m21(), toLogical.m22()));
        if (!local.isEmpty() && toLogical.type() >= QTransform::TxRotate && scale > 1e-3) {
            // Two points beyond every edge: the corners are rounded to whole points, and antialiased
            // edges reach a pixel further.
            const double margin = 2 / scale;
            outline = toLogical.map(QPolygonF(local.adjusted(-margin, -margin, margin, margin)));
        }
        return area;
    }

    // Where the layer and what it holds can draw, in logical coordinates.
    QRectF subtreeRect(const Layer& layer, const PresentedView& v, const QTransform& toLogical) const {
        QRectF area = toLogical.mapRect(layer.drawingExtent(v));
        if (v.number(LayerProperty::ShadowOpacity) > 0) {
            const QSizeF offset = v.get<QSizeF>(LayerProperty::ShadowOffset);
            // Twice the radius, the length of the offset and one more, taken on every side because
            // the offset's direction is not looked at: radius 3 and offset (0, −3) give 6 + 3 + 1
            // = 10, times the scale where that is above 1.
            const double reach = (v.number(LayerProperty::ShadowRadius) * 2 + std::hypot(offset.width(), offset.height()) + 1) *
                                 std::max(1.0, maxScale(toLogical));
            area.adjust(-reach, -reach, reach, reach);
        }
        if (v.get<bool>(LayerProperty::MasksToBounds)) return area;
        for (const auto& sublayer : layer.sublayers_) {
            const PresentedView sv = sublayer->presentedView();
            if (sv.get<bool>(LayerProperty::Hidden)) continue;
            area |= subtreeRect(*sublayer, sv, toSuperlayer(sv) * toLogical);
        }
        return area;
    }

    // Casts the shadow of the shadow path or, without one, of the layer's background, image, own
    // drawing and border; its sublayers add nothing to it. Except for a path with no radius, it
    // goes through a blurred picture kept on the layer, which is made again when something it was
    // drawn from differs.
    void drawShadow(QPainter& p, const Layer& layer, const PresentedView& v, const QTransform& toSuper,
                    const QTransform& parentToLogical, double opacity) {
        const QColor color = v.get<QColor>(LayerProperty::ShadowColor);
        if (!color.isValid() || color.alpha() == 0) return;
        const double radius = std::max(0.0, v.number(LayerProperty::ShadowRadius));
        const QSizeF offset = v.get<QSizeF>(LayerProperty::ShadowOffset);
        const QPainterPath& shadowPath = v.get<QPainterPath>(LayerProperty::ShadowPath);
        const QRectF bounds = v.get<QRectF>(LayerProperty::Bounds);
        if (radius <= 0 && !shadowPath.isEmpty()) {
            // Nothing to blur: the path itself, sharp at any scale.
            p.save();
            // The offset sits between the two transforms, so it is measured in the superlayer's
            // coordinates: a layer that turns keeps its shadow falling the same way.
            p.setWorldTransform(toSuper * QTransform::fromTranslate(offset.width(), offset.height()) * parentToLogical);
            p.setOpacity(p.opacity() * opacity * std::min(1.0, v.number(LayerProperty::ShadowOpacity)));
            p.fillPath(shadowPath, color);
            p.restore();
            return;
        }
        // The blur lives in layer units at the device's ratio: moving, fading and scaling the layer
        // reuse it.
        const double margin = std::ceil(radius * 1.5) + 1;
        const QRectF shape = shadowPath.isEmpty() ? layer.drawingExtent(v) : shadowPath.boundingRect();
        const QRectF area = snapped(shape.adjusted(-margin, -margin, margin, margin), ratio_);
        if (area.isEmpty()) return;
        // The content revision does not follow the frames of an animation, so it cannot tell when
        // an animated value has changed the silhouette; such a shadow is made afresh at each
        // drawing.
        bool contentAnimates = false;
        for (const auto& [id, value] : *v.overrides_) {
            if (layer.schema_->spec(id).flags & kAffectsContent) contentAnimates = true;
        }
        auto& cache = layer.shadowCache_;
        const bool fresh = cache && !contentAnimates && cache->revision == layer.shownContentRevision() && cache->bounds == bounds &&
                           cache->radius == radius && cache->pixelRatio == ratio_ && cache->color == color.rgba() && cache->area == area;
        if (!fresh) {
            QImage silhouette = transparentBuffer(area, ratio_);
            {
                QPainter sp(&silhouette);
                sp.setRenderHints(p.renderHints());
                sp.translate(-area.topLeft());
                if (!shadowPath.isEmpty()) {
                    sp.fillPath(shadowPath, Qt::black);
                } else {
                    drawOwn(sp, layer, v);
                    drawBorder(sp, v);
                }
            }
            if (!cache) cache = std::make_unique<ShadowCache>();
            // A picture made in mid-animation is noted with 0 rather than the shown revision, so
            // that it does not pass for the still one once the animation is over.
            cache->revision = contentAnimates ? 0 : layer.shownContentRevision();
            cache->bounds = bounds;
            cache->radius = radius;
            cache->pixelRatio = ratio_;
            cache->color = color.rgba();
            cache->area = area;
            // The blur's sigma is half the radius, in pixels: radius 3 at ratio 2 gives 3. The
            // margin of one and a half radii is thus three sigmas, where the blur has all but
            // faded.
            cache->image = blurredShadow(silhouette, radius / 2 * ratio_, color);
            cache->image.setDevicePixelRatio(ratio_);
        }
        p.save();
        p.setWorldTransform(toSuper * QTransform::fromTranslate(offset.width(), offset.height()) * parentToLogical);
        p.setOpacity(p.opacity() * opacity * std::min(1.0, v.number(LayerProperty::ShadowOpacity)));
        p.drawImage(area, cache->image);
        p.restore();
    }

    double ratio_;
    bool flipped_;
};

namespace {

// Widths of three box blurs whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxesFor(double sigma) {
    // Only odd widths are used, so each box has a middle pixel. For sigma 3 the ideal is √37 ≈
    // 6.08, so lower is 5 and upper 7; m is 1.5, which rounds to 2, and the widths are 5, 5 and 7.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int count = int(std::lround(m));
    return {0 < count ? lower : upper, 1 < count ? lower : upper, 2 < count ? lower : upper};
}

// One box pass along rows (stride 1) or columns (stride = width), transparent past the edges.
void boxPass(const std::vector<int>& in, std::vector<int>& out, int lines, int length, int step, int lineStep, int radius) {
    // Keeps a running sum, so the cost per pixel does not grow with the radius. With radius 1, the
    // values 0, 0, 9, 0, 0 become 0, 3, 3, 3, 0. The divisor stays the full window at the ends
    // too, so edges fade instead of brightening.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStep;
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i) sum += in[std::size_t(base + i * step)];
        for (int i = 0; i < length; ++i) {
            out[std::size_t(base + i * step)] = sum / window;
            // `in` and `out` must be different vectors: the value that leaves the window lies at
            // or behind the one just written.
            const int enter = i + radius + 1, leave = i - radius;
            if (enter < length) sum += in[std::size_t(base + enter * step)];
            if (leave >= 0) sum -= in[std::size_t(base + leave * step)];
        }
    }
}

}  // namespace

QImage blurredShadow(const QImage& silhouette, double sigma, const QColor& color) {
    const QImage source = silhouette.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width(), h = source.height();
    std::vector<int> alpha(std::size_t(w) * std::size_t(h)), scratch(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y * w + x)] = qAlpha(row[x]);
    }
    // At 0.3 or below, boxesFor would give three widths of 1, which change nothing.
    if (sigma > 0.3) {
        for (int box : boxesFor(sigma)) {
            const int radius = (box - 1) / 2;
            if (radius <= 0) continue;
            boxPass(alpha, scratch, h, w, 1, w, radius);
            boxPass(scratch, alpha, w, h, w, 1, radius);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = color.toRgb();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The format is premultiplied, so each channel is scaled by the final alpha: a blurred
            // 128 in opaque red becomes (128, 0, 0) with alpha 128, and a colour that is itself
            // half transparent lowers both further.
            const int a = alpha[std::size_t(y * w + x)] * rgb.alpha() / 255;
            row[x] = qRgba(rgb.red() * a / 255, rgb.green() * a / 255, rgb.blue() * a / 255, a);
        }
    }
    return out;
}

}  // namespace detail

double paintPixelRatio(const QPainter& painter) {
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice()) {
        return engine->paintDevice()->devicePixelRatioF();
    }
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

namespace {

QTransform hostTransform(const Layer& root, QSizeF viewport, const QTransform& world) {
    // The y flip acts first: in a viewport 100 high, y = 30 goes to 70, and the painter's own
    // transform then acts on that.
    return root.isGeometryFlipped() ? world : QTransform(1, 0, 0, -1, 0, viewport.height()) * world;
}

}  // namespace

void renderLayerTree(QPainter& painter, const Layer& root, QSizeF viewport) {
    renderLayerTree(painter, root, viewport, QRectF(QPointF(0, 0), viewport));
}

void renderLayerTree(QPainter& painter, const Layer& root, QSizeF viewport, const QRectF& needed) {
    // drawLayer sets whole world transforms, so the painter's current one is folded into the
    // root's here, and the needed part and the viewport are mapped by it as well to share the same
    // coordinates.
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    detail::Renderer renderer(paintPixelRatio(painter), root.isGeometryFlipped());
    const QRectF whole = world.mapRect(QRectF(QPointF(0, 0), viewport));
    renderer.drawLayer(painter, root, hostTransform(root, viewport, world), world.mapRect(needed) & whole, whole);
    painter.restore();
}

namespace {

// The part of `clip` a convex polygon covers, as one rectangle per band of a few points: a few
// hundred rectangles at most, which Qt unites and clips by quickly, where a region made from the
// polygon itself has one or two a point of its height.
QRegion bandsCovering(const QPolygonF& convex, const QRect& clip) {
    constexpr int kBand = 8;
    const QRectF reach = convex.boundingRect() & QRectF(clip);
    if (reach.isEmpty()) return {};
    std::vector<QRect> bands;
    const int bottom = int(std::ceil(reach.bottom()));
    for (int top = int(std::floor(reach.top())); top < bottom; top += kBand) {
        const double y0 = top, y1 = std::min(top + kBand, bottom);
        double left = std::numeric_limits<double>::infinity(), right = -left;
        for (qsizetype i = 0; i < convex.size(); ++i) {
            const QPointF a = convex[i], b = convex[(i + 1) % convex.size()];
            if (a.y() >= y0 && a.y() <= y1) {
                left = std::min(left, a.x());
                right = std::max(right, a.x());
            }
            // Within a band, a convex polygon reaches furthest at one of its corners or where an
            // edge crosses the band's top or bottom line. The edge from (0, 0) to (16, 16) crosses
            // y = 8 at x = 8.
            for (const double y : {y0, y1}) {
                // A level edge would divide by zero, and its ends are caught as corners above; a
                // positive product means both ends lie on one side of the line.
                if (a.y() == b.y() || (a.y() - y) * (b.y() - y) > 0) continue;
                const double x = a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        const QRect band = QRect(QPoint(int(std::floor(left)), top), QPoint(int(std::ceil(right)) - 1, int(y1) - 1)) & clip;
        if (!band.isEmpty()) bands.push_back(band);
    }
    QRegion region;
    // setRects takes the list as it is and needs it sorted from top to bottom without overlaps,
    // which the loop gives: at most one rectangle per band, going down.
    region.setRects(bands.data(), int(bands.size()));
    return region;
}

}  // namespace

struct DamageTracker::Shown : detail::Renderer::Shown {};

DamageTracker::DamageTracker() = default;
DamageTracker::~DamageTracker() = default;

// After this the next advance reports the whole viewport, as on the first call.
void DamageTracker::reset() {
    shown_.clear();
    noted_ = false;
}

// Answers what must be repainted since the last call and remembers the new state. Each call
// replaces the notes, so a region that is returned but not painted is not reported again.
QRegion DamageTracker::advance(const Layer& root, QSizeF viewport) {
    const QRectF whole(QPointF(0, 0), viewport);
    const detail::Renderer renderer(1, root.isGeometryFlipped());
    std::vector<detail::Renderer::Shown> collected;
    renderer.collect(root, 0, hostTransform(root, viewport, QTransform()), 1, whole, collected);
    std::vector<Shown> now;
    now.reserve(collected.size());
    for (auto& shown : collected) now.push_back(Shown{std::move(shown)});
    // Both lists are in order of address, which lets the single pass below pair them up; std::less
    // orders pointers to unrelated objects, which a plain < does not promise.
    std::sort(now.begin(), now.end(), [](const Shown& a, const Shown& b) { return std::less<>()(a.layer, b.layer); });

    const bool sameHost = noted_ && viewport_ == viewport && flipped_ == root.isGeometryFlipped();
    QRegion damage;
    if (!sameHost) {
        damage = QRegion(whole.toAlignedRect());
    } else {
        // Antialiased edges and smoothed images touch the pixels around their shapes.
        auto add = [&](const Shown& shown) {
            if (shown.rect.isEmpty()) return;
            const QRect rect = shown.rect.adjusted(-1, -1, 1, 1).toAlignedRect();
            damage |= shown.outline.isEmpty() ? QRegion(rect) : bandsCovering(shown.outline, rect);
        };
        auto before = shown_.begin();
        auto after = now.begin();
        // Merges the two lists: with A and B noted before and B and C now, A adds the place it
        // left, C the place it takes, and B is compared with its earlier note.
        while (before != shown_.end() || after != now.end()) {
            if (after == now.end() || (before != shown_.end() && std::less<>()(before->layer, after->layer))) {
                add(*before++);
            } else if (before == shown_.end() || std::less<>()(after->layer, before->layer)) {
                add(*after++);
            } else {
                if (!before->sameAs(*after)) {
                    add(*before);
                    add(*after);
                }
                ++before;
                ++after;
            }
        }
        damage &= whole.toAlignedRect();
    }
    shown_ = std::move(now);
    viewport_ = viewport;
    flipped_ = root.isGeometryFlipped();
    noted_ = true;
    return damage;
}

}  // namespace quorin::layers
