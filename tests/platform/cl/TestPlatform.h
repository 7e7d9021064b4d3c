// Test helpers exported by the test platform library (libmali.so); look them
// up with dlsym in the library's handle.
#ifndef VORN_TESTS_TESTPLATFORM_H
#define VORN_TESTS_TESTPLATFORM_H

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>

#define TESTCL_API __attribute__((visibility("default")))

// Text that clFinish hands to the printf callback of the queue's context.
#define TESTCL_PRINTF_TEXT "testcl printf\n"

extern "C" {
// The property list of the last clCreateContext as the caller gave it (with
// its terminator; empty for a null list): copies up to `capacity` values and
// returns how many there are.
typedef size_t (*TestclLastContextPropertiesFn)(cl_context_properties* out, size_t capacity);
TESTCL_API size_t testcl_LastContextProperties(cl_context_properties* out, size_t capacity);

// Device name and version in fabricated mode.
#define TESTCL_FABRICATED_NAME "testcl fabricated device"
#define TESTCL_FABRICATED_VERSION "OpenCL 2.0 testcl"

// 1 when the library runs in fabricated mode (VORN_TESTCL_FABRICATE=1).
typedef int (*TestclFabricatingFn)(void);
TESTCL_API int testcl_Fabricating(void);

// What the last clImportMemoryARM was given and answered.
#define TESTCL_IMPORT_PROPERTIES 16
struct TestclImport {
  cl_mem_flags flags;
  // The properties with their terminator (the first at most
  // TESTCL_IMPORT_PROPERTIES of them); count 0 for a null list.
  intptr_t properties[TESTCL_IMPORT_PROPERTIES];
  size_t propertyCount;
  void* memory;
  int fd;  // the descriptor read from memory for a dma-buf import, else -1
  size_t size;
  cl_int status;
};
// Number of objects handed out (created, or retained, more often than
// released) and SVM allocations not yet freed.
typedef long (*TestclLiveObjectsFn)(void);
TESTCL_API long testcl_LiveObjects(void);
// Number of clSVMFree calls (not forwarded) whose pointer was no live
// allocation or whose context was no longer alive.
typedef long (*TestclStraySVMFreesFn)(void);
TESTCL_API long testcl_StraySVMFrees(void);

// Number of clImportMemoryARM calls so far; copies the last one to `last`.
typedef int (*TestclLastImportFn)(TestclImport* last);
TESTCL_API int testcl_LastImport(TestclImport* last);

// Whether the constructor made its VORN_TESTCL_INIT_CALL; the status and
// platform count it got (the count starts at 7).
typedef int (*TestclInitCallFn)(cl_int* status, cl_uint* platforms);
TESTCL_API int testcl_InitCall(cl_int* status, cl_uint* platforms);
}

#endif
