// Linking failing_allocations.cpp replaces the program's operator new and
// delete, so a test can make the libraries' allocations fail on demand.
#pragma once

namespace k5test {

// While one lives, the calling thread's allocations by operator new fail
// (std::bad_alloc, or null for the nothrow forms) once `allowed` more have
// succeeded.
class FailingAllocations {
public:
    explicit FailingAllocations(int allowed = 0);
    // The same for the allocations that the code of one shared object makes
    // itself (the object that holds `code`), so that the test's own succeed.
    FailingAllocations(int allowed, const void* code);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace k5test
