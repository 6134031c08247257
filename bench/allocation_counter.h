// Counts the allocations a benchmark makes: every operator new of the
// program goes through here, and while g_countAllocations is set each one
// adds to g_allocations. Replaces the global operators, so a benchmark
// program includes this header in one source file only.
#ifndef NOTAVO_BENCH_ALLOCATION_COUNTER_H
#define NOTAVO_BENCH_ALLOCATION_COUNTER_H

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

bool g_countAllocations = false;
size_t g_allocations = 0;

void* Allocate(std::size_t n) {
  if (g_countAllocations) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_countAllocations) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (g_countAllocations) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // NOTAVO_BENCH_ALLOCATION_COUNTER_H
