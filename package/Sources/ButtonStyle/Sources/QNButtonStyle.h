#pragma once
// The looks a styled button can have, and the states each look is given for. A look is chosen by a
// small integer the window layouts set; an integer outside the cases names no look.

#include <cstdint>
#include <optional>

namespace quorin {

enum class QNButtonStyle : std::int64_t {
    green = 0,            // light-green gradient, dark-green text
    navyTranslucent = 1,  // flat navy at partial opacity, white text
    fallback2 = 2,        // the styles without an entry of their own share the fallback look
    fallback3 = 3,
    blue = 4,             // blue gradient, white text
    fallback5 = 5,
    navyYellowText = 6,   // flat navy at partial opacity, yellow text
    paleYellow = 7,       // pale-yellow gradient, dark-grey text
    paleBlue = 8,         // pale-blue gradient, slate text
    brightBlue = 9,       // bright-blue gradient, white text
};

enum class QNButtonState : std::int64_t { normal = 0, highlighted = 1, disabled = 2 };

inline constexpr int kButtonStyleCount = 10;
inline constexpr int kButtonStateCount = 3;

// None for a raw value outside the cases (negative, or 10 and above).
constexpr std::optional<QNButtonStyle> buttonStyleFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw >= kButtonStyleCount) return std::nullopt;
    return QNButtonStyle(raw);
}

// None for a raw value other than 0, 1 and 2.
constexpr std::optional<QNButtonState> buttonStateFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw >= kButtonStateCount) return std::nullopt;
    return QNButtonState(raw);
}

constexpr std::int64_t rawValue(QNButtonStyle style) { return std::int64_t(style); }
constexpr std::int64_t rawValue(QNButtonState state) { return std::int64_t(state); }

}  // namespace quorin
