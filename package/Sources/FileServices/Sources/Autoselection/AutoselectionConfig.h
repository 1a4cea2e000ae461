#pragma once
// The fixed numbers and patterns of the auto-selection: the weights the auto-selector adds into a
// copy's score (negative pushes a copy towards removal, positive towards keeping it), the tables of
// application folders, and the word lists and regular expressions that recognise the name of a
// copy. Nothing is configurable: one shared instance per process, built completely on first use
// under a once-guard and only read afterwards, from any thread.
//
// Word lists are joined into alternations without escaping ("(a|b|c)"). Every expression is
// compiled once, case-insensitively (ICU syntax). Entries written in decomposed form (a base letter
// and a combining accent, a kana and a combining voicing mark) are kept as they are, and each is
// followed in its list by its composed form: names on Linux are usually composed, and matching
// compares code units without normalising.

#include <map>
#include <string>
#include <vector>

#include "FileServices/Sources/Text/CaseInsensitiveRegex.h"

namespace quorin {

class AutoselectionConfig {
public:
    static const AutoselectionConfig& shared();

    AutoselectionConfig();
    AutoselectionConfig(const AutoselectionConfig&) = delete;
    AutoselectionConfig& operator=(const AutoselectionConfig&) = delete;

    // Folders whose applications get a bonus, and the folders taken last when ordering selections.
    const std::map<std::string, double> bonusesForBeingInDirectoryByDirectoryPath{
        {"~/Applications/Utilities", 10.0},
        {"~/Applications", 10.0},
        {"/Applications", 10.0},
        {"/Applications/Utilities", 10.0},
    };
    const std::vector<std::string> lastOrderSelectionDirectoryPathes{
        "/Applications", "/Applications/Utilities", "~/Applications", "~/Applications/Utilities"};

    // Weights.
    const double bonusForBeingAlwaysSelect = -20.0;
    const double bonusForBeingNewestApplication = 5.0;
    const double bonusForHavingOldestModificationDate = 0.0;
    const double bonusForBeingSmartRandom = 1.0;
    const double bonusForBeingRandomAmongEqualScore = 1.0;
    const double bonusForHavingSuffixThumbnail = -1.0;
    const double bonusForHavingSuffixNumber = -2.0;
    const double bonusForHavingPrefixCopy = -2.0;
    const double bonusForHavingSuffixCopy = -2.0;
    const double bonusForBeingAutonamed = -2.0;
    const double bonusForBeingFavorite = 3.0;
    const double bonusForBeingLoved = 7.0;
    const double bonusForBeingMemberOfITunesLibrary = 5.0;
    const double bonusForBeingMemberOfPhotosLibrary = 5.0;
    const double bonusForBeingMemberOfNotTestedLibrary = 3.0;
    const double bonusForHavingBestITunesRating = 5.0;
    const double bonusForLackingArtistName = -1.0;
    const double bonusForLackingTrackTitle = -1.0;
    const double bonusForHavingLatestPlayDate = 1.0;
    const double bonusForHavingMaximumPlayCount = 3.0;

    // Copy words (regular-expression fragments).
    const std::vector<std::string>& copyPatterns() const { return copyPatterns_; }
    const std::string& copyPattern() const { return copyPattern_; }
    const std::string& suffixCopyPattern() const { return suffixCopyPattern_; }
    const CaseInsensitiveRegex& suffixCopyPatternRegex() const { return suffixCopyPatternRegex_; }

    const std::string& suffixThumbnail() const { return suffixThumbnail_; }
    const CaseInsensitiveRegex& suffixThumbnailPatternRegex() const { return suffixThumbnailPatternRegex_; }

    const std::string& suffixNumberPattern() const { return suffixNumberPattern_; }
    const CaseInsensitiveRegex& suffixNumberPatternRegex() const { return suffixNumberPatternRegex_; }

    const std::string& prefixCopyPattern() const { return prefixCopyPattern_; }
    const CaseInsensitiveRegex& prefixCopyPatternRegex() const { return prefixCopyPatternRegex_; }

    // Names the system gives a new empty folder, and a folder made from a selection.
    const std::vector<std::string>& untitledFolderPatterns() const { return untitledFolderPatterns_; }
    const std::string& untitledFolderPattern() const { return untitledFolderPattern_; }
    const std::vector<std::string>& newFolderWithItemsPatterns() const { return newFolderWithItemsPatterns_; }
    const std::string& newFolderWithItemsPattern() const { return newFolderWithItemsPattern_; }
    const std::string& autonamedPattern() const { return autonamedPattern_; }
    const CaseInsensitiveRegex& fullNamePatternRegex() const { return fullNamePatternRegex_; }

    // "(" + the entries joined with "|" + ")", nothing escaped.
    static std::string alternation(const std::vector<std::string>& entries);

private:
    std::vector<std::string> copyPatterns_;
    std::string copyPattern_;
    std::string suffixCopyPattern_;
    CaseInsensitiveRegex suffixCopyPatternRegex_;
    std::string suffixThumbnail_;
    CaseInsensitiveRegex suffixThumbnailPatternRegex_;
    std::string suffixNumberPattern_;
    CaseInsensitiveRegex suffixNumberPatternRegex_;
    std::string prefixCopyPattern_;
    CaseInsensitiveRegex prefixCopyPatternRegex_;
    std::vector<std::string> untitledFolderPatterns_;
    std::string untitledFolderPattern_;
    std::vector<std::string> newFolderWithItemsPatterns_;
    std::string newFolderWithItemsPattern_;
    std::string autonamedPattern_;
    CaseInsensitiveRegex fullNamePatternRegex_;
};

}  // namespace quorin
