#pragma once
// How the base library stops on impossible states. A failure goes to the installed assertion
// handler (a crash reporter may install one) and then the process aborts; no handler can resume
// the caller. The default handler writes the report to standard error:
//   *** Assertion failure in <function>, <file>:<line>
//   *** <description>

#include <functional>
#include <string>

namespace quorin {

struct TZAssertionFailure {
    std::string function;
    std::string file;
    int line = 0;
    std::string description;
};

using TZAssertionHandler = std::function<void(const TZAssertionFailure&)>;

// Installs `handler`; null restores the default. Returns the previous one.
TZAssertionHandler TZSetAssertionHandler(TZAssertionHandler handler);

// Reports `failure` to the handler, then aborts.
[[noreturn]] void TZFailAssertion(const TZAssertionFailure& failure);

// The text the default handler writes.
std::string TZAssertionReport(const TZAssertionFailure& failure);

}  // namespace quorin

// A parameter check that stays live in release builds: "Invalid parameter not satisfying: <condition>".
#define TZParameterAssert(condition)                                                                  \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            ::quorin::TZFailAssertion(                                                                \
                {__PRETTY_FUNCTION__, __FILE__, __LINE__, "Invalid parameter not satisfying: " #condition}); \
        }                                                                                            \
    } while (false)
