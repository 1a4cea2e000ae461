/*
 * Checks the order of the module folders and that each way a lookup can fail gives its own
 * CodecModuleError. The failing cases go through the real loader with an unknown name, a text file
 * and the C maths library, so they need no codec module.
 */
#include "platform/codecs/CodecModule.h"

#include <gtest/gtest.h>

#include "platform/fileio/tests/TempDir.h"

using namespace quorin::codecs;
using quorin::testing::TempDir;

namespace {

bool isModuleError(const quorin::Error& error, CodecModuleError code) {
    return error.is(kCodecModuleErrorDomain, static_cast<std::int64_t>(code));
}

}  // namespace

TEST(CodecModuleTests, looksBesideTheInstalledProgramThenBesideItThenInTheBuild) {
    const auto directories = moduleDirectories();
    // The third folder is there only when the build defines QUORIN_CODEC_MODULE_BUILD_DIR; the
    // test must stop here without it, as directories[2] would be out of range.
    ASSERT_EQ(directories.size(), 3u);
    const auto executable = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(directories[0], (executable / ".." / "lib" / "quorin").lexically_normal());
    EXPECT_EQ(directories[1], executable);
    EXPECT_EQ(directories[2].filename(), "quorin");
    EXPECT_EQ(directories[2].parent_path().filename(), "lib");
}

TEST(CodecModuleTests, aNameFoundNowhereIsNotFound) {
    auto found = findModule("quorin_no_such_codecs");
    ASSERT_FALSE(found.ok());
    EXPECT_TRUE(isModuleError(found.error(), CodecModuleError::notFound)) << quorin::describe(found.error());
    // findModuleEntry() has to pass the search error on unchanged, without trying to open
    // anything.
    auto entry = findModuleEntry("quorin_no_such_codecs", "anything");
    ASSERT_FALSE(entry.ok());
    EXPECT_TRUE(isModuleError(entry.error(), CodecModuleError::notFound));
}

TEST(CodecModuleTests, aFileThatIsNoLibraryIsNotLoadable) {
    TempDir dir;
    const auto file = dir.write("fake_codecs.so", "not an ELF file");
    auto entry = loadModuleEntry(file, "quorin_image_codecs_v1");
    ASSERT_FALSE(entry.ok());
    EXPECT_TRUE(isModuleError(entry.error(), CodecModuleError::notLoadable)) << quorin::describe(entry.error());
    EXPECT_EQ(entry.error().infoString(quorin::Error::kFilePathKey), file.string());
}

TEST(CodecModuleTests, aLibraryWithoutTheEntryIsMissingIt) {
    // Any shared library the process already has is a library without our entry.
    auto entry = loadModuleEntry("libm.so.6", "quorin_image_codecs_v1");
    ASSERT_FALSE(entry.ok());
    EXPECT_TRUE(isModuleError(entry.error(), CodecModuleError::missingEntry)) << quorin::describe(entry.error());
    // The same library with a symbol it does have shows that the failure above came from the name,
    // not from opening the file.
    auto present = loadModuleEntry("libm.so.6", "cos");
    ASSERT_TRUE(present.ok()) << quorin::describe(present.error());
    EXPECT_NE(*present, nullptr);
}
