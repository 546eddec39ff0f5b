// Memory handed between objects and modules (format blocks, pin ids, vendor strings):
// every module shares the process's C heap, so one module may free what another gave.
#pragma once

#include <cstddef>
#include <cstdlib>

inline void* CoTaskMemAlloc(size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}
inline void* CoTaskMemRealloc(void* block, size_t size) {
    return std::realloc(block, size == 0 ? 1 : size);
}
inline void CoTaskMemFree(void* block) {
    std::free(block);
}
