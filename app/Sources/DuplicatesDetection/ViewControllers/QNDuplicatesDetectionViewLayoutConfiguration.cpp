/*
 * Chooses the window's layout numbers from a language code. The code is first brought to the form
 * used in the two lists, then looked up, losing its last subtag after each miss. The bundle and
 * application variants only supply the language and end in the same lookup.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewLayoutConfiguration.h"

#include "SpecificTools/Sources/Module/ModuleBundle.h"
#include "app/Sources/Application/Providers/QuorinModule.h"

namespace quorin {

namespace {

// Chinese written in simplified characters is "zh-Hans" in the lists; Qt and the regional codes
// name it "zh-CN", "zh-SG" or plain "zh".
QString toListCode(QString language) {
    // Done first, so that "zh_CN" also meets the tests below.
    language.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (language == QLatin1String("zh") || language.startsWith(QLatin1String("zh-CN")) || language.startsWith(QLatin1String("zh-SG"))) {
        return QStringLiteral("zh-Hans");
    }
    return language;
}

}  // namespace

const QStringList& QNDuplicatesDetectionViewLayoutConfiguration::normalLocalizations() {
    static const QStringList languages{"en", "Base", "zh-Hans", "it", "ru", "uk"};
    return languages;
}

const QStringList& QNDuplicatesDetectionViewLayoutConfiguration::widenLocalizations() {
    static const QStringList languages{"de", "fr", "pt-BR", "pt-PT", "ja", "es", "pt", "pl", "nl"};
    return languages;
}

QNDuplicatesDetectionViewLayoutConfiguration QNDuplicatesDetectionViewLayoutConfiguration::forLocalization(const QString& language) {
    QString candidate = toListCode(language);
    // "de_AT" becomes "de-AT", misses both lists, is cut to "de" and gives the wide layout.
    // "zh-TW" is cut to "zh", which neither list holds, and ends as normal.
    while (!candidate.isEmpty()) {
        if (normalLocalizations().contains(candidate)) return normal();
        if (widenLocalizations().contains(candidate)) return widen();
        const auto dash = candidate.lastIndexOf(QLatin1Char('-'));
        // Covers a code with no dash left, where the index is -1.
        if (dash <= 0) break;
        candidate.truncate(dash);
    }
    return normal();
}

QNDuplicatesDetectionViewLayoutConfiguration QNDuplicatesDetectionViewLayoutConfiguration::forBundle(const ModuleBundle& bundle) {
    return forLocalization(bundle.language());
}

QNDuplicatesDetectionViewLayoutConfiguration QNDuplicatesDetectionViewLayoutConfiguration::recommendedConfiguration() {
    return forBundle(QuorinModule::instance().bundle());
}

}  // namespace quorin
