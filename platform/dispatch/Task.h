/*
 * Erases a callable's type behind a heap-allocated Concept: the converting constructor wraps it in
 * a Model, operator() goes through the virtual call(), and a move hands over the pointer, leaving
 * the source empty.
 */
#pragma once
// UniqueFunction<R(Args...)>: a move-only callable, so work items may own move-only state (a
// promise, a unique_ptr) that std::function would refuse. Task is the unit every executor runs.

#include <memory>
#include <type_traits>
#include <utility>

namespace quorin::dispatch {

template <typename Signature>
class UniqueFunction;

template <typename R, typename... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}

    // Invocability is tested on an lvalue because the stored fn is called as one. Excluding
    // UniqueFunction itself leaves moves to the move constructor instead of nesting one wrapper in
    // another.
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                                      std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    UniqueFunction(F&& f) : callable_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

    // Precondition: a callable is held. A default-constructed or moved-from object has a null
    // callable_, so test it with operator bool first.
    R operator()(Args... args) { return callable_->call(std::forward<Args>(args)...); }
    explicit operator bool() const { return callable_ != nullptr; }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual R call(Args... args) = 0;
    };
    template <typename F>
    struct Model final : Concept {
        explicit Model(F&& f) : fn(std::move(f)) {}
        explicit Model(const F& f) : fn(f) {}
        R call(Args... args) override { return fn(std::forward<Args>(args)...); }
        F fn;
    };
    std::unique_ptr<Concept> callable_;
};

using Task = UniqueFunction<void()>;

}  // namespace quorin::dispatch
