/*
 * Copies each line into frame memory and queues the pointer, so a line returned by TakeLine stays
 * readable until Release or the log's destruction.
 */
#include "script/memory/compile_log.h"

#include <cstring>

bool CompileLog::AddLine(const char* text) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(INT32_MAX)) return false;
    char* copy = static_cast<char*>(texts_.Allocate(static_cast<int32_t>(length + 1), 2));
    if (!copy) return false;
    std::memcpy(copy, text, length + 1);
    return lines_.Push(copy);
}

const char* CompileLog::TakeLine() {
    char* line = nullptr;
    return lines_.Pop(line) ? line : nullptr;
}

void CompileLog::Release() {
    lines_.Free();
    // Init frees the old frames and opens a new one, so lines can be added again.
    texts_.Init(2048);
}
