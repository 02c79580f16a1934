// SPDX-License-Identifier: MIT
#pragma once
// Running out of memory on demand: the global allocation functions of the
// test program are replaced so that, once armed, every allocation from the
// n-th on fails as when memory is exhausted. Include this in exactly one
// file of a test program (it defines the replacements).

#include <cstdlib>
#include <new>

namespace testsupport {

// Allocations left before they start to fail; negative: never.
inline long g_allocations_left = -1;
// Set when an allocation failed because of the count.
inline bool g_allocation_failed = false;

inline void *allocateOrFail(std::size_t size)
{
    if (g_allocations_left == 0) {
        g_allocation_failed = true;
        throw std::bad_alloc();
    }
    if (g_allocations_left > 0)
        --g_allocations_left;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace testsupport

void *operator new(std::size_t size) { return testsupport::allocateOrFail(size); }
void *operator new[](std::size_t size) { return testsupport::allocateOrFail(size); }
// The library's own nothrow allocations (std::stable_sort's buffer) must
// come from here too: each is freed by the operator delete below.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return testsupport::allocateOrFail(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
