#include "ButtonStyle/Sources/QNButtonStyleDescriptor.h"

#include <optional>

namespace quorin {

namespace {

struct Look {
    std::int64_t top, bottom, text;
    float backgroundOpacity;
};

// Per style, its normal, highlighted and disabled looks; none for the styles that fall back.
using StyleLooks = std::optional<std::array<Look, kButtonStateCount>>;

constexpr std::int64_t kNavy = 0x191F41;

constexpr std::array<StyleLooks, kButtonStyleCount> kLooks = {{
    // green
    std::array<Look, 3>{{{0xC3FF74, 0xA7E556, 0x2A4E00, 1.0f}, {0xA4EE43, 0x89CB30, 0x2A4E00, 1.0f}, {0xA6A7AE, 0x90919A, 0x71717D, 1.0f}}},
    // navyTranslucent
    std::array<Look, 3>{{{kNavy, kNavy, 0xFFFFFF, 0.5f}, {kNavy, kNavy, 0xCDCFDB, 0.71f}, {kNavy, kNavy, 0xFFFFFF, 0.25f}}},
    std::nullopt,
    std::nullopt,
    // blue
    std::array<Look, 3>{{{0x4EA2FC, 0x3F93FE, 0xFFFFFF, 1.0f}, {0x458FE0, 0x3883E1, 0xFFFFFF, 1.0f}, {0xC1C9D1, 0xC0C7D1, 0xFFFFFF, 1.0f}}},
    std::nullopt,
    // navyYellowText
    std::array<Look, 3>{{{kNavy, kNavy, 0xFBE67C, 0.5f}, {kNavy, kNavy, 0xEAD04F, 0.71f}, {kNavy, kNavy, 0xFBE67C, 0.25f}}},
    // paleYellow: only the opacity follows the state
    std::array<Look, 3>{{{0xFFF4CD, 0xFDE9A5, 0x5A5861, 1.0f}, {0xFFF4CD, 0xFDE9A5, 0x5A5861, 0.71f}, {0xFFF4CD, 0xFDE9A5, 0x5A5861, 0.5f}}},
    // paleBlue
    std::array<Look, 3>{{{0xCBF0FF, 0xACE4FF, 0x364250, 1.0f}, {0x9ADDFE, 0x76C9FD, 0x364250, 1.0f}, {0xCACACA, 0xCACACA, 0x71717D, 1.0f}}},
    // brightBlue
    std::array<Look, 3>{{{0x6CB3FA, 0x087EFF, 0xFFFFFF, 1.0f}, {0x5B98D4, 0x056BD9, 0xD9E5F2, 1.0f}, {0xFFFFFF, 0xFFFFFF, 0xB1B1B1, 0.6f}}},
}};

constexpr Look kFallback{0x000000, 0x000000, 0xFFFFFF, 1.0f};

// Casts from raw integers can reach here with any value: only the table's indices are read.
Look lookFor(QNButtonStyle style, QNButtonState state) {
    const auto styleIndex = rawValue(style), stateIndex = rawValue(state);
    if (styleIndex < 0 || styleIndex >= kButtonStyleCount || stateIndex < 0 || stateIndex >= kButtonStateCount) return kFallback;
    const StyleLooks& looks = kLooks[std::size_t(styleIndex)];
    return looks ? (*looks)[std::size_t(stateIndex)] : kFallback;
}

}  // namespace

QNButtonStyleDescriptor::QNButtonStyleDescriptor(QNButtonStyle style, QNButtonState state) {
    const Look look = lookFor(style, state);
    backgroundColors_ = {look.top, look.bottom};
    textColor_ = look.text;
    backgroundOpacity_ = look.backgroundOpacity;
    // Only the translucent navy look dims its title, and only when disabled.
    textOpacity_ = style == QNButtonStyle::navyTranslucent && state == QNButtonState::disabled ? 0.5f : 1.0f;
}

}  // namespace quorin
