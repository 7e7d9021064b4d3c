// Kernel trace hooks: systrace marker lines for kernel creation and enqueue,
// and a flush that waits for the queue to finish.
#ifndef VORN_CL_KERNELTRACEHOOKS_H
#define VORN_CL_KERNELTRACEHOOKS_H

#include <CL/cl.h>

#include <string>

namespace QV {

// Writes one line to the kernel trace marker file; 0, or -1 on failure.
int cl_write(char* line);

// Where the active hooks send their marker lines: cl_write unless replaced
// (tests capture the lines). Returns the writer in force before.
typedef int (*MarkerWriter)(char* line);
MarkerWriter SetMarkerWriter(MarkerWriter writer);

// Names of the kernels created under the active create-kernel hook, by
// address text.
void clClearKernelNameMap();
void clSaveKernelName(cl_kernel kernel, const char* name);
// The stored name ("" for an unknown kernel, which gains an empty entry).
std::string clGetKernelName(cl_kernel kernel);
// The handle as "%p" prints it.
std::string clGetKernelAddress(cl_kernel kernel);

void handleCreateKernelProfile(cl_kernel kernel, const char* kernel_name);
void handleCreateKernelNULL(cl_kernel kernel, const char* kernel_name);
void handleEnqueueNDRangeKernelProfile(cl_kernel kernel, cl_uint work_dim);
void handleEnqueueNDRangeKernelNULL(cl_kernel kernel, cl_uint work_dim);
cl_int handleFlushFinishReal(cl_command_queue queue, cl_int status);
cl_int handleFlushFinishNULL(cl_command_queue queue, cl_int status);

}  // namespace QV

#endif
