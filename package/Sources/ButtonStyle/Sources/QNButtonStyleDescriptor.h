#pragma once
// QNButtonStyleDescriptor: the colours and opacities of one look in one state, made once and never
// changed (a value: copy and share it freely, from any thread).
//
// Colours are packed 0xRRGGBB (red in bits 16-23, blue in 0-7) and meant opaque; the opacities are
// single-precision, as the table gives them (0.71 and 0.6 are the nearest floats). The styles
// without an entry of their own (2, 3, 5) have two black stops, white text and opacity 1. A style
// or state outside the enumerations (cast from a raw integer) gets that fallback look too.

#include <array>
#include <cstdint>

#include "ButtonStyle/Sources/QNButtonStyle.h"

namespace quorin {

class QNButtonStyleDescriptor {
public:
    QNButtonStyleDescriptor(QNButtonStyle style, QNButtonState state);
    QNButtonStyleDescriptor() = delete;

    // The gradient's stops, the first one on top; always two.
    const std::array<std::int64_t, 2>& backgroundColors() const { return backgroundColors_; }
    std::int64_t textColor() const { return textColor_; }
    float backgroundOpacity() const { return backgroundOpacity_; }
    float textOpacity() const { return textOpacity_; }

    friend bool operator==(const QNButtonStyleDescriptor&, const QNButtonStyleDescriptor&) = default;

private:
    std::array<std::int64_t, 2> backgroundColors_;
    std::int64_t textColor_;
    float backgroundOpacity_;
    float textOpacity_;
};

}  // namespace quorin
