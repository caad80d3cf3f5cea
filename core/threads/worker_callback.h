#pragma once
// Calls that travel between threads: a polymorphic callback with one argument, and its
// binding to a member function of an object. The argument is pointer-sized so a caller can
// pass an object's address.
#include <cstdint>

class CXCallbackBase {
public:
    virtual ~CXCallbackBase() = default;
    // The unbound callback does nothing and answers -1.
    virtual int32_t Invoke(uintptr_t argument);
};

// Calls object->method(argument) and answers 0. A member-function pointer carries its own
// this-adjustment, so bases at an offset need nothing extra.
template <class T>
class CXCallbackCPPVoidPtr : public CXCallbackBase {
public:
    using Method = void (T::*)(uintptr_t);
    CXCallbackCPPVoidPtr(T* object, Method method) : object_(object), method_(method) {}
    int32_t Invoke(uintptr_t argument) override {
        (object_->*method_)(argument);
        return 0;
    }

private:
    T* object_;
    Method method_;
};
