#pragma once
// A forked child that reports "key=value" lines, and the private volume such a child mounts: a
// tmpfs in a mount namespace of its own, so the test process and the machine never see it.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/fs/tests/ChildProcess.h"

namespace quorin::fs::testing {

using ChildReport = std::map<std::string, std::string>;

// A child that cannot make what the test needs reports "setup=<why>", which fails the test: the
// namespace and the volume are part of what is tested.
inline ChildReport runReportingChild(const std::function<std::string()>& body) {
    const auto outcome = runInChild(body);
    EXPECT_TRUE(outcome.exitedCleanly);
    ChildReport report;
    std::istringstream in(outcome.output);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(report.count("setup"), 0u) << report["setup"];
    return report;
}

// Enters a private mount namespace with a tmpfs at `volume` (`options` as mount(8) takes them);
// returns why it could not, or nothing.
inline std::string isolatedTmpfs(const std::filesystem::path& volume, const char* options = "size=4m",
                                 unsigned long flags = 0) {
    std::filesystem::create_directories(volume);
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("private: ") + std::strerror(errno);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", flags, options) != 0) return std::string("tmpfs: ") + std::strerror(errno);
    return {};
}

}  // namespace quorin::fs::testing
