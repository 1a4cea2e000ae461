#pragma once
// What every hit says about the device: the main screen's size and scale and the user's first
// interface language. Injectable, so tests and headless runs decide what a hit reports.

#include <functional>
#include <optional>
#include <string>

namespace quorin {

struct ScreenFacts {
    double width = 0;
    double height = 0;
    double scale = 1.0;
};

using ScreenFactsProvider = std::function<ScreenFacts()>;
using PreferredLanguageProvider = std::function<std::optional<std::string>()>;

// The primary screen of a QGuiApplication (logical size, device pixel ratio); 0×0 at 1.0 without
// one (no GUI application object, no screen).
ScreenFacts primaryScreenFacts();

// The first of QLocale::system().uiLanguages(), or none when the list is empty.
std::optional<std::string> systemPreferredLanguage();

struct DeviceFacts {
    ScreenFacts screen;
    std::optional<std::string> preferredLanguage;
};

}  // namespace quorin
