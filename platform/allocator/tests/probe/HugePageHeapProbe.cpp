// Started by HugePageHeapTests: tells each start, restarts with huge-page heaps by the setting file
// named by its first argument, then tells what it goes on with. Values are written in hex, so
// bytes of any kind come through the pipe as they were.
//
//   huge_page_heap_probe SETTING_FILE [ARGUMENTS...]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/allocator/HugePageHeap.h"
#include "platform/allocator/HugePageTunables.h"

namespace {

std::string hex(const char* value) {
    if (value == nullptr) return "-";
    std::string text = "x";
    for (const char* c = value; *c != '\0'; ++c) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*c));
        text += digits;
    }
    return text;
}

// Whether the mapping holding `address` was advised to have huge pages (flag "hg" in smaps).
bool adviseHugePages(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.rfind("VmFlags:", 0) == 0) {
            if (inside) return (line + " ").find(" hg ") != std::string::npos;
        } else if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
        }
    }
    return false;
}

// Written straight to the pipe: a restart replaces the program before a buffer would be flushed.
void tell(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    tell("start tunables=" + hex(std::getenv(quorin::allocator::kTunablesVariable)));
    const auto restarted = quorin::allocator::restartWithHugePageHeap(argv, argv[1]);
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += " " + hex(argv[i]);
    void* block = std::malloc(64 * 1024);
    tell(std::string("goes-on ") + (restarted.ok() ? "ok" : "failed") + " tunables=" + hex(std::getenv(quorin::allocator::kTunablesVariable)) +
         " mark=" + hex(std::getenv(quorin::allocator::kRestartMark)) + " kept=" + hex(std::getenv("QUORIN_PROBE_KEPT")) +
         " advised=" + (adviseHugePages(block) ? "1" : "0") + " arguments" + arguments);
    std::free(block);
    return 0;
}
