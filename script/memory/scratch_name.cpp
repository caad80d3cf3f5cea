/*
 * Edits one fixed text in place and keeps its length beside it, so that an append needs no scan;
 * each edit carries the terminator along with the characters.
 */
#include "script/memory/scratch_name.h"

#include <cstring>

bool ScratchName::Set(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length >= kSize) return false;
    std::memcpy(text_, text ? text : "", length + 1);
    length_ = length;
    return true;
}

void ScratchName::KeepFileNameInScratch() {
    size_t start = length_;
    while (start > 0 && text_[start - 1] != '\\' && text_[start - 1] != '/' && text_[start - 1] != ':') --start;
    // The two ranges can overlap, hence memmove; "a/b.gs" gives start 2 and moves 5 bytes,
    // terminator included.
    std::memmove(text_, text_ + start, length_ - start + 1);
    length_ -= start;
}

bool ScratchName::Append(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length_ + length >= kSize) return false;
    std::memcpy(text_ + length_, text ? text : "", length + 1);
    length_ += length;
    return true;
}

bool ScratchName::AppendToScratchPath(const char* name) {
    const bool separator = length_ > 0 && text_[length_ - 1] != '\\' && text_[length_ - 1] != '/';
    const size_t length = name ? std::strlen(name) : 0;
    // The separator is counted before anything is written, so a refusal leaves no stray "/".
    if (length_ + (separator ? 1 : 0) + length >= kSize) return false;
    if (separator) Append("/");
    return Append(name);
}

ScratchName& Scratch() {
    static ScratchName buffer;
    return buffer;
}
