#pragma once
// How the copies of a group compare texts for display: the user's language, letter case ignored
// (QCollator over ICU). One collator serves a whole sort; the free function makes its own and is
// meant for single comparisons.
//
// The path order breaks the ties of that comparison so that only identical paths are the same:
// texts alike but for letter case go by Unicode scalar values (canonically equivalent texts
// counting as equal), and names that are not UTF-8, which decode lossily, go by their raw bytes last.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace quorin {

// A path made ready for many comparisons in the path order (a sort): decoded for display once, its
// composed form made only when a tie first needs it.
class PathOrderKey {
public:
    explicit PathOrderKey(std::filesystem::path path);

    // Never 0 and never the same for two keys made apart (a copy shares its original's), so two
    // keys of one identity order alike: what lets an order made from keys be kept while they are.
    std::uint64_t identity() const { return identity_; }

private:
    friend class LocalizedTextOrder;
    const std::u32string& composedScalars() const;

    std::uint64_t identity_;
    std::filesystem::path path_;
    QString displayed_;
    mutable std::optional<std::u32string> composedScalars_;
};

class LocalizedTextOrder {
public:
    // For the default locale at the time of the call.
    LocalizedTextOrder();

    // Negative when `a` comes first, positive when `b` does, zero when they are the same.
    int compare(std::string_view a, std::string_view b) const;
    // True when `a` comes before `b` in the path order described above.
    bool isPathBefore(const std::filesystem::path& a, const std::filesystem::path& b) const;
    bool isPathBefore(const PathOrderKey& a, const PathOrderKey& b) const;
    // Two text orders made for the same locale order every two texts alike.
    const QLocale& locale() const { return locale_; }

private:
    QLocale locale_;
    QCollator collator_;
};

// The localized case-insensitive comparison of two texts (UTF-8; other bytes decode lossily).
int compareStrings(std::string_view a, std::string_view b);

}  // namespace quorin
