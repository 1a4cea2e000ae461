#pragma once
// The base of the screens of the detection window. Least form: the screen's analytics name, which
// each screen class gives as its class-level Name.

#include <string>

namespace quorin {

class BaseDuplicatesDetectionScreen {
public:
    virtual ~BaseDuplicatesDetectionScreen() = default;
    // The class-level Name of the screen's class.
    virtual std::string name() const = 0;
};

}  // namespace quorin
