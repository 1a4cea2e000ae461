// The layout configuration chosen by the language the window's texts are shown in.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewLayoutConfiguration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "SpecificTools/Sources/Module/ModuleBundle.h"

namespace quorin {
namespace {

using Configuration = QNDuplicatesDetectionViewLayoutConfiguration;

// The numbers are compared exactly, without a tolerance, so a value derived by arithmetic inside a
// factory could fail here through rounding alone.
TEST(QNDuplicatesDetectionViewLayoutConfigurationTests, TheTwoKindsHoldTheirNumbers) {
    const auto normal = Configuration::normal();
    EXPECT_EQ(normal.mainCircleXCenterMultiplier, 0.6);
    EXPECT_EQ(normal.rightBlockXCenterInset, 22.0);
    EXPECT_EQ(normal.rightBlockTrailingSpace, 55.0);
    const auto widen = Configuration::widen();
    EXPECT_EQ(widen.mainCircleXCenterMultiplier, 0.5);
    EXPECT_EQ(widen.rightBlockXCenterInset, 0.0);
    EXPECT_EQ(widen.rightBlockTrailingSpace, 40.0);
}

// The first shipped translation the user's languages select decides; a language the application
// does not ship falls back to English.
TEST(QNDuplicatesDetectionViewLayoutConfigurationTests, TheShippedTranslationTheUserLanguagesSelectDecides) {
    // The directory is deleted when this object goes out of scope, so the bundles opened below
    // have to be used within the test.
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    // The folders stay empty: a translation is found by its folder's name, with no texts needed
    // inside.
    for (const char* shipped : {"en", "de", "zh-Hans", "pt-BR", "fr"}) ASSERT_TRUE(QDir(bundle.path()).mkdir(QString(shipped) + ".lproj"));
    struct Case {
        QStringList userLanguages;
        const char* chosen;
        Configuration::Kind kind;
    };
    // Take {"sv", "pt-BR"}: sv has no folder, so the second wish decides and gives the wide
    // layout. Take {"fr-CA", "de-DE"}: fr-CA shortens to fr, which beats the exact language of a
    // later wish.
    const Case cases[] = {
        {{"de-DE"}, "de", Configuration::Kind::widen},
        {{"sv"}, "en", Configuration::Kind::normal},
        {{"zh-Hans-CN", "zh-CN", "zh"}, "zh-Hans", Configuration::Kind::normal},
        {{"sv", "pt-BR"}, "pt-BR", Configuration::Kind::widen},
        {{"ja-JP"}, "en", Configuration::Kind::normal},  // not shipped: the texts stay English
        {{"fr-CA", "de-DE"}, "fr", Configuration::Kind::widen},
        {{}, "en", Configuration::Kind::normal},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.userLanguages.join(QLatin1Char(',')).toStdString());
        const auto opened = ModuleBundle::open(bundle.path(), test.userLanguages);
        ASSERT_TRUE(opened);
        // The language is checked before the layout, so a failure shows whether the bundle or the
        // layout's choice went wrong.
        EXPECT_EQ(opened->language().toStdString(), test.chosen);
        EXPECT_EQ(Configuration::forBundle(*opened).kind, test.kind);
    }
}

// Here no bundle is involved: the code goes straight to the chooser. Region codes joined by a
// hyphen or an underscore are both understood, as pt-AO and pt_BR show.
TEST(QNDuplicatesDetectionViewLayoutConfigurationTests, ALanguageCodeIsMatchedByItselfThenByItsShorterForms) {
    struct Case {
        const char* language;
        Configuration::Kind kind;
    };
    const Case cases[] = {
        {"de", Configuration::Kind::widen},      {"pt_BR", Configuration::Kind::widen},  {"pt-AO", Configuration::Kind::widen},
        {"pt-PT", Configuration::Kind::widen},   {"nl-BE", Configuration::Kind::widen},  {"es-419", Configuration::Kind::widen},
        {"zh-CN", Configuration::Kind::normal},  {"zh", Configuration::Kind::normal},    {"ru", Configuration::Kind::normal},
        {"Base", Configuration::Kind::normal},   {"sv", Configuration::Kind::normal},    {"", Configuration::Kind::normal},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.language);
        const auto chosen = Configuration::forLocalization(test.language);
        EXPECT_EQ(chosen.kind, test.kind);
        // Comparing the whole value as well as the kind catches a configuration that carries one
        // kind's label with the other kind's numbers.
        EXPECT_EQ(chosen, test.kind == Configuration::Kind::widen ? Configuration::widen() : Configuration::normal());
    }
}

}  // namespace
}  // namespace quorin
