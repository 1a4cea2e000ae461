/*
 * Supplies the non-template parts behind the checked casts and the exception guard, which share
 * one helper for readable type names.
 */
#include "base/Sources/ObjectExtensions.h"

#include <cxxabi.h>

namespace quorin {

namespace detail {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates with malloc, hence std::free as deleter. If demangling fails, the
    // raw name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void castFailed(const std::type_info& from, const std::type_info& to) {
    std::fprintf(stderr, "Did fail to cast %s to %s\n", typeName(from).c_str(), typeName(to).c_str());
    std::abort();
}

}  // namespace detail

Result<void> tryBlock(const std::function<void()>& block) {
    try {
        block();
        return {};
    } catch (const std::exception& exception) {
        return Error(detail::typeName(typeid(exception)), 0, exception.what());
    } catch (...) {
        // Covers thrown values outside std::exception: a thrown int gives the domain "int".
        const auto* type = abi::__cxa_current_exception_type();
        return Error(type ? detail::typeName(*type) : std::string("UnknownException"), 0);
    }
}

}  // namespace quorin
