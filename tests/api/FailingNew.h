// A replacement operator new (every form) that fails one chosen allocation
// of the calling thread. Linked into a test program of its own: it replaces
// the allocator of the whole process. Only the program's own allocations
// (the library code and the tests, directly or through the C++ library) are
// counted and failed; a driver library's are left alone, since what a driver
// does when its own allocation fails is the driver's.
#ifndef VORN_TESTS_API_FAILINGNEW_H
#define VORN_TESTS_API_FAILINGNEW_H

namespace vorn_test {

// The calling thread's n-th own allocation from now on (n >= 1) fails: the
// throwing forms throw std::bad_alloc, the nothrow forms return null. Other
// threads allocate as usual.
void FailNthAllocation(long n);

// Ends the calling thread's arming; whether the failure was injected.
bool Disarm();

}  // namespace vorn_test

#endif
