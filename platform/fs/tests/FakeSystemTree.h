/*
 * Builds a temporary folder of small text files and symlinks that stand in for a machine's block
 * devices and mounts, and hands it to readers through roots(). The helpers for disks, partitions,
 * stacked devices and loops all go through write() and link(), which create missing parent
 * folders. Disks are also remembered in memory, because a partition's path is derived from its
 * disk's, so a disk must be added before its partitions. The folder is deleted with the object.
 */
#pragma once
// A throw-away machine for tests: proc/, sys/, dev/ and run/ laid out as the kernel and udev lay them
// out (sysfs class links pointing into sys/devices, partitions inside their disk's folder), so the
// readers run over it exactly as over the live system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/SystemRoots.h"

namespace quorin::fs::fixtures {

class FakeSystemTree {
public:
    FakeSystemTree() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "fake-system-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder
        // name only after this call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~FakeSystemTree() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Symlinks are deleted themselves, not followed.
        std::filesystem::remove_all(root_, ec);
    }
    FakeSystemTree(const FakeSystemTree&) = delete;
    FakeSystemTree& operator=(const FakeSystemTree&) = delete;

    SystemRoots roots() const { return SystemRoots::under(root_); }
    const std::filesystem::path& root() const { return root_; }

    // The path must be relative: joining an absolute one would discard root_ and write outside the
    // tree. An existing file is overwritten.
    void write(const std::filesystem::path& relative, const std::string& content) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
    // The target is stored as given and need not exist, but the link's own name must be new, since
    // create_symlink throws on an existing one.
    void link(const std::filesystem::path& relative, const std::filesystem::path& target) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_symlink(target, file);
    }

    void setMountInfo(const std::string& text) const { write("proc/self/mountinfo", text); }

    struct DiskSpec {
        std::string name;
        unsigned major = 8, minor = 0;
        bool rotational = false;
        bool removable = false;
        std::string attachment = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
    };

    // A whole disk below sys/devices/<attachment>/block/<name>.
    void addDisk(const DiskSpec& spec) {
        const std::filesystem::path folder = "sys/devices/" + spec.attachment + "/block/" + spec.name;
        write(folder / "dev", std::to_string(spec.major) + ":" + std::to_string(spec.minor) + "\n");
        write(folder / "queue/rotational", spec.rotational ? "1\n" : "0\n");
        write(folder / "removable", spec.removable ? "1\n" : "0\n");
        link("sys/class/block/" + spec.name, "../../devices/" + spec.attachment + "/block/" + spec.name);
        disks_.push_back(spec);
    }

    void addPartition(const std::string& disk, const std::string& name, unsigned major, unsigned minor) {
        // Throws unless the disk came from addDisk; stacked and loop devices are not recorded
        // there.
        const auto& spec = diskSpec(disk);
        const std::filesystem::path relative = "devices/" + spec.attachment + "/block/" + disk + "/" + name;
        write("sys" / relative / "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
        write("sys" / relative / "partition", "1\n");
        link("sys/class/block/" + name, "../.." / relative);
    }

    // A device-mapper or md device stacked on `slaves`; `mapperName` names dm devices.
    void addStacked(const std::string& name, unsigned major, unsigned minor, const std::vector<std::string>& slaves,
                    const std::string& mapperName = {}) const {
        const std::filesystem::path relative = "devices/virtual/block/" + name;
        write("sys" / relative / "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
        // Written as 0 even above rotating disks, so a reader has to follow the slaves to learn
        // the real answer.
        write("sys" / relative / "queue/rotational", "0\n");
        std::filesystem::create_directories(root_ / "sys" / relative / "slaves");
        // Five steps up lead from sys/devices/virtual/block/dm-0/slaves to sys, then down to the
        // slave's class link, so a slave may be a partition or another stacked device.
        for (const auto& slave : slaves) link("sys" / relative / "slaves" / slave, "../../../../../class/block/" + slave);
        if (!mapperName.empty()) write("sys" / relative / "dm/name", mapperName + "\n");
        link("sys/class/block/" + name, "../.." / relative);
    }

    void addLoop(const std::string& name, unsigned minor, const std::string& backingFile) const {
        const std::filesystem::path relative = "devices/virtual/block/" + name;
        write("sys" / relative / "dev", "7:" + std::to_string(minor) + "\n");
        write("sys" / relative / "queue/rotational", "0\n");
        write("sys" / relative / "loop/backing_file", backingFile + "\n");
        link("sys/class/block/" + name, "../.." / relative);
    }

    void addUdev(unsigned major, unsigned minor, const std::string& lines) const {
        write("run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minor), lines);
    }

    void addUuid(const std::string& uuid, const std::string& device) const {
        // Two steps up from dev/disk/by-uuid is dev. No device node is created there, so the link
        // dangles and its target text is what a reader can use.
        link("dev/disk/by-uuid/" + uuid, "../../" + device);
    }

private:
    // The reference points into disks_ and is good only until the next addDisk, which may move the
    // elements.
    const DiskSpec& diskSpec(const std::string& name) const {
        for (const auto& spec : disks_) {
            if (spec.name == name) return spec;
        }
        throw std::runtime_error("no fake disk " + name);
    }

    std::filesystem::path root_;
    std::vector<DiskSpec> disks_;
};

}  // namespace quorin::fs::fixtures
