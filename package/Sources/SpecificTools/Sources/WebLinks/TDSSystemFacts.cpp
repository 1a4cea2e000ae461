/*
 * Collects the build number, kernel version and interface languages that links report. The kernel
 * release is cut down to exactly three numbers, whatever suffix a distribution adds.
 */
#include "SpecificTools/Sources/WebLinks/TDSSystemFacts.h"

#include <sys/utsname.h>

#include <cctype>

#include <QLocale>

#include "base/Sources/TZProcessIdentity.h"

namespace quorin {

std::string kernelVersionNumbers(const std::string& release) {
    std::string numbers[3] = {"0", "0", "0"};
    std::size_t position = 0;
    for (int index = 0; index < 3; ++index) {
        std::size_t end = position;
        while (end < release.size() && std::isdigit(static_cast<unsigned char>(release[end]))) ++end;
        // No digits at this position ends the parsing, and the remaining parts keep their "0":
        // "6.x" gives "6.0.0".
        if (end == position) break;
        // Leading zeros dropped, so the part reads as the decimal number it is.
        std::size_t first = position;
        while (first + 1 < end && release[first] == '0') ++first;
        numbers[index] = release.substr(first, end - first);
        // Only a dot leads to another number, so "6.1-rc2" stops after the 1 and gives "6.1.0".
        if (end >= release.size() || release[end] != '.') break;
        position = end + 1;
    }
    return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

TDSSystemFacts TDSSystemFacts::current() {
    TDSSystemFacts facts;
    facts.buildVersion = TZAppArrangeVersion();
    struct utsname names {};
    // If uname fails, the empty text gives "0.0.0".
    facts.osVersion = kernelVersionNumbers(::uname(&names) == 0 ? names.release : "");
    for (const QString& language : QLocale::system().uiLanguages()) {
        facts.preferredLanguages.push_back(language.toStdString());
    }
    return facts;
}

}  // namespace quorin
