#pragma once
// The three numbers that place the detection window's main circle and its phases' right-hand
// block, chosen once by the language the window's texts are shown in: languages whose texts run
// long get a narrower circle area and a wider block. The language is the first translation the
// application ships that the user's interface languages select (ModuleBundle's choice, "en" when
// none is shipped), in the codes of the two lists below ("zh-Hans", "pt-BR", "pt").

#include <QString>
#include <QStringList>

namespace quorin {

class ModuleBundle;

struct QNDuplicatesDetectionViewLayoutConfiguration {
    enum class Kind { normal, widen };

    Kind kind = Kind::normal;
    double mainCircleXCenterMultiplier = 0;
    double rightBlockXCenterInset = 0;
    double rightBlockTrailingSpace = 0;

    static QNDuplicatesDetectionViewLayoutConfiguration normal() { return {Kind::normal, 0.6, 22.0, 55.0}; }
    static QNDuplicatesDetectionViewLayoutConfiguration widen() { return {Kind::widen, 0.5, 0.0, 40.0}; }

    // The languages of each kind.
    static const QStringList& normalLocalizations();
    static const QStringList& widenLocalizations();

    // The configuration of a shipped translation's language ("de", "pt_BR", "zh-Hans-CN"): the
    // first list holding it or, failing that, the part before its last subtag, and so on; Normal
    // when neither list does.
    static QNDuplicatesDetectionViewLayoutConfiguration forLocalization(const QString& language);
    // For the language the bundle shows its texts in.
    static QNDuplicatesDetectionViewLayoutConfiguration forBundle(const ModuleBundle& bundle);
    // For the application's own bundle and the user's interface languages.
    static QNDuplicatesDetectionViewLayoutConfiguration recommendedConfiguration();

    bool operator==(const QNDuplicatesDetectionViewLayoutConfiguration&) const = default;
};

}  // namespace quorin
