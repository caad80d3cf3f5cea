#pragma once
// CountedArray<T>: the compiler's growable arrays are the program's StepArray with a step of
// 128; Free leaves no dangling block behind (pointer null, count and capacity 0).
#include <cstdint>

#include "core/containers/step_array.h"

template <typename T>
using CountedArray = StepArray<T, 128>;

inline void ByteArrayPush(CountedArray<uint8_t>& array, uint8_t byte) { array.PushBack(byte); }
inline void CountedArrayFree(CountedArray<uint8_t>& array) { array.Free(); }
