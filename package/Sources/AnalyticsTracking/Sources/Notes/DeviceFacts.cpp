/*
 * Reads the primary screen and preferred language from Qt, falling back to defaults when there are
 * none.
 */
#include "AnalyticsTracking/Sources/Notes/DeviceFacts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

namespace quorin {

ScreenFacts primaryScreenFacts() {
    // qobject_cast gives null both for no application and for one without a GUI, so a single test
    // covers both.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QSize size = screen->size();
    return {static_cast<double>(size.width()), static_cast<double>(size.height()), screen->devicePixelRatio()};
}

std::optional<std::string> systemPreferredLanguage() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return std::nullopt;
    return languages.first().toStdString();
}

}  // namespace quorin
