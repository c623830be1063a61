#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Negative: allocations never fail.
thread_local int allowed_allocations = -1;

void* Allocate(std::size_t size) noexcept {
    if (allowed_allocations == 0) return nullptr;
    if (allowed_allocations > 0) --allowed_allocations;
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
    void* memory = Allocate(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

namespace k5test {

FailingAllocations::FailingAllocations(int allowed) { allowed_allocations = allowed; }

FailingAllocations::~FailingAllocations() { allowed_allocations = -1; }

}  // namespace k5test

// Every form but the aligned ones, which keep their own pair: memory from
// these must go back through free, under the sanitizers too.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
