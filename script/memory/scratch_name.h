#pragma once
// The compiler's scratch name buffer: one 2,460-byte text shared for file names, type names
// and signatures. An operation whose result would not fit leaves the buffer unchanged and
// answers false, so nothing is ever written beyond it or cut.
#include <cstddef>

class ScratchName {
public:
    static constexpr size_t kSize = 2460;   // terminator included

    bool Set(const char* text);
    // Cuts the text to the part after its last "\", "/" or ":".
    void KeepFileNameInScratch();
    // Appends a name, with "/" first when the text is not empty and does not already end
    // in "\" or "/".
    bool AppendToScratchPath(const char* name);
    bool Append(const char* text);
    const char* c_str() const { return text_; }
    size_t Length() const { return length_; }

private:
    char text_[kSize] = {};
    size_t length_ = 0;
};

// The process-wide buffer.
ScratchName& Scratch();
