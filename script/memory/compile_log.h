#pragma once
// The compile log: the lines of one compile, in the order they were added, kept until the
// compile command flushes them to standard output and the log file.
#include "script/memory/frame_memory.h"
#include "script/memory/ring_queue.h"

class CompileLog {
public:
    CompileLog() { texts_.Init(2048); }
    CompileLog(const CompileLog&) = delete;
    CompileLog& operator=(const CompileLog&) = delete;

    // False when the text cannot be copied (2048 bytes or more) or the ring cannot grow.
    bool AddLine(const char* text);
    // The oldest line still held, or null when none is left.
    const char* TakeLine();
    int32_t Count() const { return lines_.Count(); }
    int32_t Capacity() const { return lines_.Capacity(); }
    // Releases every line and the memory behind them.
    void Release();

private:
    Utils::FrameMemory texts_;
    Utils::Queue<char*, 1> lines_;
};
