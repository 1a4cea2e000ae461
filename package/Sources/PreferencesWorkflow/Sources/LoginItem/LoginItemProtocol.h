#pragma once
// LoginItemProtocol: the login item as the login-item service switches it. "isEnabled" is a
// key-value property: writing it sends its change notices, so whatever depends on it hears of it.

#include "platform/kv/Object.h"

namespace quorin {

class LoginItemProtocol : public kv::Object {
public:
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    virtual bool isEnabled() const = 0;
    void setIsEnabled(bool enabled);

protected:
    // Registers or unregisters the item; called between the change notices of "isEnabled".
    virtual void applyEnabled(bool enabled) = 0;
};

}  // namespace quorin
