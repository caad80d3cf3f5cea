#pragma once
// The handle that holds one counted reference to an object with an intrusive count
// (Vex::ReferenceCount or anything with the same AddReference and Release).
#include <utility>

// Empty, or holding one counted reference to a T.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(const RefPtr& other) : object_(other.object_) { AddRef(object_); }
    RefPtr(RefPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& other) : object_(other.Get()) { AddRef(object_); }
    template <class U>
    RefPtr(RefPtr<U>&& other) noexcept : object_(other.Detach()) {}
    ~RefPtr() { Drop(object_); }

    // The new reference is taken before the old one is dropped, so self-assignment is safe.
    RefPtr& operator=(const RefPtr& other) {
        Assign(other);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            Drop(old);
        }
        return *this;
    }

    // A handle that takes over a reference the caller already owns.
    static RefPtr Adopting(T* object) {
        RefPtr r;
        r.object_ = object;
        return r;
    }
    // A handle with a new reference of its own.
    static RefPtr Sharing(T* object) {
        AddRef(object);
        return Adopting(object);
    }

    void Assign(const RefPtr& other) {
        T* incoming = other.object_;
        AddRef(incoming);
        T* old = object_;
        object_ = incoming;
        Drop(old);
    }
    // Stores a pointer that already carries a reference, after releasing the old one.
    void Adopt(T* object) {
        T* old = object_;
        object_ = object;
        Drop(old);
    }
    void Swap(RefPtr& other) noexcept { std::swap(object_, other.object_); }
    // Drops the reference and empties the handle.
    void Reset() {
        T* old = object_;
        object_ = nullptr;
        Drop(old);
    }
    RefPtr Copy() const { return *this; }
    // Empties the handle without dropping its reference, which passes to the caller.
    T* Detach() {
        T* o = object_;
        object_ = nullptr;
        return o;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool IsNullPointer() const { return object_ == nullptr; }

private:
    static void AddRef(T* o) {
        if (o) o->AddReference();
    }
    static void Drop(T* o) {
        if (o) o->Release();
    }

    T* object_ = nullptr;
};
