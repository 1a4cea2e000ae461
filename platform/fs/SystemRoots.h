#pragma once
// Where the kernel's and udev's views of the machine are read from. Every reader in this layer takes
// one of these, so tests point it at a fixture tree instead of the live /proc, /sys, /dev and /run.

#include <filesystem>

namespace quorin::fs {

struct SystemRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    std::filesystem::path run = "/run";

    // The live machine.
    static SystemRoots live() { return {}; }
    // A fixture tree holding proc/, sys/, dev/ and run/ below `root`.
    static SystemRoots under(const std::filesystem::path& root) {
        return {root / "proc", root / "sys", root / "dev", root / "run"};
    }
};

}  // namespace quorin::fs
