// Any callable behind one type. The callable lives in a holder on the heap, and a copy has its own.
#pragma once

#include "runtime/support/pointers.h"

namespace kv {

template <class Signature>
class function;

template <class Result, class... Args>
class function<Result(Args...)> {
public:
    function() = default;
    function(std::nullptr_t) {}

    template <class Callable>
    requires(!std::same_as<Callable, function> && std::is_invocable_r_v<Result, Callable&, Args...>)
        function(Callable callable)
        : holder_(kv::make_unique<HolderOf<Callable>>(std::move(callable))) {}

    function(const function& other) : holder_(other.holder_ ? other.holder_->clone() : nullptr) {}
    function(function&&) noexcept = default;
    function& operator=(function other) noexcept {
        holder_ = std::move(other.holder_);
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(holder_); }

    // The function must not be empty.
    Result operator()(Args... args) const { return holder_->call(std::forward<Args>(args)...); }

    // The callable held, if it is a `Callable`; null for any other, and when empty. A holder knows its
    // callable's type by the address of a tag of that type's own, so the question costs a comparison.
    template <class Callable>
    const Callable* target() const {
        if (!holder_ || holder_->tag != &kTagOf<Callable>) {
            return nullptr;
        }
        return &static_cast<const HolderOf<Callable>&>(*holder_).callable;
    }

private:
    template <class Callable>
    static constexpr char kTagOf = 0;

    struct Holder {
        explicit Holder(const void* typeTag) : tag(typeTag) {}
        virtual ~Holder() = default;
        virtual Result call(Args&&... args) = 0;
        virtual unique_ptr<Holder> clone() const = 0;

        const void* const tag;
    };

    template <class Callable>
    struct HolderOf final : Holder {
        explicit HolderOf(Callable held) : Holder(&kTagOf<Callable>), callable(std::move(held)) {}
        Result call(Args&&... args) override {
            return static_cast<Result>(callable(std::forward<Args>(args)...));
        }
        unique_ptr<Holder> clone() const override { return kv::make_unique<HolderOf>(callable); }

        Callable callable;
    };

    unique_ptr<Holder> holder_;
};

} // namespace kv
