/*
 * Runs as a settings writer when the environment names a file for it, and otherwise as the
 * GoogleTest runner.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/defaults/tests/SharedFileChild.h"

int main(int argc, char** argv) {
    using namespace defaultschild;
    // Decided before GoogleTest starts, so a writer process runs no tests.
    if (const char* file = std::getenv(kWriterVariable)) {
        const char* prefix = std::getenv(kKeyPrefixVariable);
        return changeSettingsWhenTold(file, prefix ? prefix : "");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
