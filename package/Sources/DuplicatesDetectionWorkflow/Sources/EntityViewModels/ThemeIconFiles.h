#pragma once
// Icons of the desktop's icon themes read straight from their files, so that any thread can read
// them (drawing a theme icon through the widget toolkit is for the main thread only).
//
// A theme's icon is looked for as "<data folder>/icons/<theme>/<size>/<context>/<name>.png" (or
// ".svg" where an image plugin reads it), themes in the order given, the data home before the
// system data folders, larger sizes before smaller, "places" before "devices". The first file that
// reads as an image wins; unreadable files are skipped.

#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/xdg/Directories.h"

namespace quorin {

class ThemeIconFiles {
public:
    // Themes looked in when none are named: the desktops' usual ones, then the fallback theme.
    static std::vector<std::string> defaultThemes() { return {"Adwaita", "breeze", "hicolor"}; }

    ThemeIconFiles(xdg::Directories directories, std::vector<std::string> themes);

    std::optional<QImage> icon(const std::string& iconName) const;

private:
    xdg::Directories directories_;
    std::vector<std::string> themes_;
};

}  // namespace quorin
