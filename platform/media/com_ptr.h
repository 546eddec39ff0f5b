// An owning interface pointer: one reference, released on destruction.
#pragma once

#include "platform/com/unknown.h"

#include <utility>

namespace media {

template <typename T> class ComPtr {
public:
    ComPtr() = default;
    // Takes a new reference to `p`.
    explicit ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& other) const { return p_ == other.p_; }

    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }
    T* detach() { return std::exchange(p_, nullptr); }

    // The object's interface `iid` (typed U), or empty.
    template <typename U> ComPtr<U> As(REFIID iid) const {
        ComPtr<U> other;
        if (p_ && FAILED(p_->QueryInterface(iid, other.put_void())))
            other.reset();
        return other;
    }

private:
    T* p_ = nullptr;
};

} // namespace media
