// Test helpers exported by the test platform library (libmali.so); look them
// up with dlsym in the library's handle.
#ifndef VORN_TESTS_TESTPLATFORM_H
#define VORN_TESTS_TESTPLATFORM_H

#include <CL/cl.h>

#include <cstddef>

#define TESTCL_API __attribute__((visibility("default")))

// Text that clFinish hands to the printf callback of the queue's context.
#define TESTCL_PRINTF_TEXT "testcl printf\n"

extern "C" {
// The property list of the last clCreateContext as the caller gave it (with
// its terminator; empty for a null list): copies up to `capacity` values and
// returns how many there are.
typedef size_t (*TestclLastContextPropertiesFn)(cl_context_properties* out, size_t capacity);
TESTCL_API size_t testcl_LastContextProperties(cl_context_properties* out, size_t capacity);
}

#endif
