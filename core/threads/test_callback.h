#pragma once
// Test helper: a callback that runs a function and counts its own destruction.
#include <atomic>
#include <functional>
#include <utility>

#include "core/threads/worker_callback.h"

class FunctionCallback : public CXCallbackBase {
public:
    explicit FunctionCallback(std::function<void()> body, std::atomic<int>* destroyed = nullptr)
        : body_(std::move(body)), destroyed_(destroyed) {}
    ~FunctionCallback() override {
        if (destroyed_) ++*destroyed_;
    }
    int32_t Invoke(uintptr_t) override {
        body_();
        return 0;
    }

private:
    std::function<void()> body_;
    std::atomic<int>* destroyed_;
};
