#include "failing_allocations.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

// Negative: allocations never fail.
thread_local int allowed_allocations = -1;
// Where the failing callers' object is loaded; null for every caller.
thread_local const void* failing_object = nullptr;

const void* ObjectHolding(const void* code) {
    Dl_info info{};
    return dladdr(code, &info) != 0 ? info.dli_fbase : nullptr;
}

bool Counts(const void* caller) { return failing_object == nullptr || ObjectHolding(caller) == failing_object; }

void* Allocate(std::size_t size, const void* caller) noexcept {
    if (allowed_allocations >= 0 && Counts(caller)) {
        if (allowed_allocations == 0) return nullptr;
        --allowed_allocations;
    }
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size, const void* caller) {
    void* memory = Allocate(size, caller);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

namespace k5test {

FailingAllocations::FailingAllocations(int allowed) { allowed_allocations = allowed; }

FailingAllocations::FailingAllocations(int allowed, const void* code) : FailingAllocations(allowed) {
    failing_object = ObjectHolding(code);
}

FailingAllocations::~FailingAllocations() {
    allowed_allocations = -1;
    failing_object = nullptr;
}

}  // namespace k5test

// Every form but the aligned ones, which keep their own pair: memory from
// these must go back through free, under the sanitizers too. Each passes on
// its own caller's address.
void* operator new(std::size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, __builtin_return_address(0));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
