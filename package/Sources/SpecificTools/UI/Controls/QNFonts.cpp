/*
 * Derives fonts from the application's font by replacing its size and weight.
 */
#include "SpecificTools/UI/Controls/QNFonts.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace quorin {

// Relies on the enum's order: ultraLight is 0 and gives 100, semibold is 5 and gives 600.
int qtFontWeight(FontWeight weight) { return 100 * (int(weight) + 1); }

QFont systemFont(double points, FontWeight weight) {
    QFont font = QGuiApplication::font();
    // Qt needs a pixel size above zero, hence the minimum of 1; 12.5 rounds to 13.
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(QFont::Weight(qtFontWeight(weight)));
    return font;
}

}  // namespace quorin
