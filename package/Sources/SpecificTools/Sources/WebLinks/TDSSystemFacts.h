#pragma once
// What links say about the running build and system: the build number, the kernel's release as
// major.minor.patch and the user's preferred interface languages, most preferred first.

#include <string>
#include <vector>

namespace quorin {

struct TDSSystemFacts {
    std::string buildVersion;
    std::string osVersion;
    std::vector<std::string> preferredLanguages;

    // The identity store's build number, uname's release and the locale's interface languages.
    static TDSSystemFacts current();
};

// "6.1.0-18-amd64" → "6.1.0"; missing numbers are 0 ("5.10" → "5.10.0"); no leading number → "0.0.0".
std::string kernelVersionNumbers(const std::string& release);

}  // namespace quorin
