#pragma once
// The application's weighted fonts: the system font (the application's font family) at a size and
// weight. Sizes are in points of the interface, which are logical pixels here (a 13-point font is
// 13 pixels high at a pixel ratio of 1), rounded to whole pixels. The weights ultra light to black
// are Qt's 100 to 900; semibold is 600 (there is no fallback to a medium face).

#include <QFont>

namespace quorin {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

int qtFontWeight(FontWeight weight);
QFont systemFont(double points, FontWeight weight);

inline QFont tzUltraLightFont(double size) { return systemFont(size, FontWeight::ultraLight); }
inline QFont tzThinFont(double size) { return systemFont(size, FontWeight::thin); }
inline QFont tzLightFont(double size) { return systemFont(size, FontWeight::light); }
inline QFont tzRegularFont(double size) { return systemFont(size, FontWeight::regular); }
inline QFont tzMediumFont(double size) { return systemFont(size, FontWeight::medium); }
inline QFont tzSemiboldFont(double size) { return systemFont(size, FontWeight::semibold); }
inline QFont tzBoldFont(double size) { return systemFont(size, FontWeight::bold); }
inline QFont tzHeavyFont(double size) { return systemFont(size, FontWeight::heavy); }
inline QFont tzBlackFont(double size) { return systemFont(size, FontWeight::black); }

}  // namespace quorin
