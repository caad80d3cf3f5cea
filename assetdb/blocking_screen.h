#pragma once
// The wait screen that the database's long waits on the main thread call: a wait for another
// process shows it at once and refreshes it after every poll, a wait for another thread of
// this process shows it after 15000 ms. It would draw a picture and pump window messages
// while an engine application with a display is attached; nothing in this program attaches
// one, so every call returns at once, nothing is drawn or pumped and the show count stays 0.
#include <cstdint>

class BlockingScreen {
public:
    // The process-wide screen, created on the first call.
    static BlockingScreen& Instance();

    virtual ~BlockingScreen() = default;

    void Show();
    void Refresh();
    void Hide();

    // How many times the screen has been put up (always 0 in this program).
    int32_t GetShowCount() const { return showCount_; }
    // The attached engine application: always null here.
    const void* GetApplication() const { return application_; }

private:
    BlockingScreen() = default;

    const void* application_ = nullptr;
    int32_t showCount_ = 0;
};
