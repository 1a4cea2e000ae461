/*
 * Checks text lookup, identifiers and the shipped image manifest through the module's single
 * instance; the main in this folder sets up the test root beforehand.
 */
#include "app/Sources/Application/Providers/QuorinModule.h"

#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include "SpecificTools/Sources/Globals.h"

using namespace quorin;

TEST(QuorinModuleTests, TextsComeFromTheApplicationsTableAndAMissingKeyAnswersItself) {
    EXPECT_EQ(QuorinModule::localized("resetMonitorAlert.messageText"), "Duplicates Monitor was reset");
    EXPECT_EQ(QuorinModule::localized("OK"), "OK");
    // With no entry to find, the lookup hands the key back instead of an empty text or an error.
    EXPECT_EQ(QuorinModule::localized("No such text in any table"), "No such text in any table");
    EXPECT_EQ(QuorinModule::instance().localizedString("resetMonitorAlert.messageText", "NoSuchTable"), "resetMonitorAlert.messageText")
        << "only the table asked for is read";
}

TEST(QuorinModuleTests, TheModuleIsNamedByTheBaseIdentifierAndShipsItsImageManifest) {
    const auto& module = QuorinModule::instance();
    EXPECT_EQ(module.identifier(), Globals::baseIdentifier());
    EXPECT_EQ(module.identifier("window"), Globals::baseIdentifier() + ".window");
    QFile manifest(module.imageManifestFile());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly)) << manifest.fileName().toStdString();
    // With exceptions turned off, bad JSON gives a discarded value, which fails the object check
    // below.
    const auto parsed = nlohmann::json::parse(manifest.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_TRUE(parsed.contains("images"));
}
