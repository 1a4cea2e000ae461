// A file far larger than memory budgets, made sparse so it costs no disk space: its digest must
// equal the system's sha256sum while the process's resident memory stays bounded. It reads 5
// GiB, which takes seconds, so it stands alone here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "HashingTestSupport.h"
#include "platform/allocator/tests/ResidentMemory.h"

extern char** environ;

namespace quorin {
namespace {

using hashing_testing::subjectOf;
using testing::TempDir;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kMemoryGrowthBound = 64 * (std::int64_t{1} << 20);

// The first word sha256sum prints for the file, run without a shell.
std::string sha256sumOf(const std::filesystem::path& path) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = "sha256sum";
    std::string argument = path.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "sha256sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(got));
    ::close(pipeEnds[0]);
    if (spawned != 0) throw std::runtime_error("cannot run sha256sum");
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sha256sum failed");
    return output.substr(0, output.find(' '));
}

TEST(LargeFileHashingTests, AFiveGiBSparseFileMatchesSha256sumInBoundedMemory) {
    TempDir dir;
    const auto path = dir.path() / "sparse.bin";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 5 * kGiB), 0);
        // Marks past 4 GiB make a 32-bit offset or length slip show in the digest.
        for (std::int64_t at : {std::int64_t{0}, 4 * kGiB + 12345, 5 * kGiB - 9}) {
            ASSERT_EQ(::pwrite(fd, "marked!", 7, at), 7);
        }
        ASSERT_EQ(::close(fd), 0);
    }
    const std::string expected = sha256sumOf(path);

    std::optional<Result<ExactFileHash>> outcome;
    const std::int64_t growth = memory_testing::residentPeakGrowth(
        [&] { outcome.emplace(ExactHashCalculator::createExactFileHash(subjectOf(path), std::nullopt, HashKind::exact)); });
    const auto& hash = *outcome;

    ASSERT_TRUE(hash.ok()) << describe(hash.error());
    EXPECT_EQ(hash->hexDigest(), expected);
    EXPECT_EQ(hash->size, 5 * kGiB);
    EXPECT_LT(growth, kMemoryGrowthBound) << "resident memory grew by " << growth << " bytes";
}

}  // namespace
}  // namespace quorin
