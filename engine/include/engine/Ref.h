#pragma once

#include <cstddef>
#include <utility>

namespace engine {

// Intrusive reference count. An object starts owned by whoever made it, with a count of
// one: adopt() hands that reference to a Ptr without adding one, and every other Ptr adds
// its own. So a Ptr taken for a moment (an object holding itself while a callback runs,
// even in its own init) never deletes an object that nothing owns yet. A plain pointer
// never owns.
//
// Make objects with makeInitialized() or adopt(new T(...)); `Ptr<T> p = adopt(new T)` would leave
// the maker's reference behind and leak.
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++refCount_; }
    void release() {
        if (--refCount_ == 0) {
            delete this;
        }
    }
    int referenceCount() const { return refCount_; }

private:
    int refCount_ = 1;
};

// Strong, intrusive pointer to a Ref. Empty means "none".
template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) : p_(p) { acquire(); }
    Ptr(const Ptr& o) : p_(o.p_) { acquire(); }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U> Ptr(const Ptr<U>& o) : p_(o.get()) { acquire(); }
    template <class U> Ptr(Ptr<U>&& o) noexcept : p_(o.detach()) {}
    ~Ptr() { drop(); }

    Ptr& operator=(const Ptr& o) {
        Ptr(o).swap(*this);
        return *this;
    }
    Ptr& operator=(Ptr&& o) noexcept {
        Ptr(std::move(o)).swap(*this);
        return *this;
    }
    Ptr& operator=(T* p) {
        Ptr(p).swap(*this);
        return *this;
    }
    Ptr& operator=(std::nullptr_t) {
        drop();
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { drop(); }
    void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }

    // Gives up ownership without releasing; the caller now holds the reference.
    T* detach() { return std::exchange(p_, nullptr); }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.p_ == b.p_; }
    friend bool operator==(const Ptr& a, const T* b) { return a.p_ == b; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    void acquire() {
        if (p_) {
            p_->retain();
        }
    }
    void drop() {
        if (T* p = std::exchange(p_, nullptr)) {
            p->release();
        }
    }
    T* p_ = nullptr;
};

// Takes over the reference an object is made with (see Ref).
template <class T> Ptr<T> adopt(T* fresh) {
    Ptr<T> p(fresh);
    if (fresh) {
        fresh->release(); // the Ptr's own reference is now the only one
    }
    return p;
}

template <class T, class U> Ptr<T> static_pointer_cast(const Ptr<U>& p) {
    return Ptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U> Ptr<T> dynamic_pointer_cast(const Ptr<U>& p) {
    return Ptr<T>(dynamic_cast<T*>(p.get()));
}

// The create() convention: construct, run init(args...), and hand back the object or none.
template <class T, class... Args> Ptr<T> makeInitialized(Args&&... args) {
    Ptr<T> p = adopt(new T());
    if (!p->init(std::forward<Args>(args)...)) {
        return nullptr;
    }
    return p;
}

} // namespace engine
