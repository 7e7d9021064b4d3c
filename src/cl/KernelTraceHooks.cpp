/*
 * Turns kernel creation and enqueue into begin and end lines for the system trace, and can turn a
 * flush into a full wait. The creation hook stores the kernel's name under its address text and
 * the enqueue hook looks it up there, so a kernel created while another hook was in place shows an
 * empty name. Lines go through one replaceable writer. The NULL variants do nothing or pass the
 * status on, which lets callers run a hook without testing for null.
 */
#include "cl/KernelTraceHooks.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "CBoundary.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

const char kMarkerFile[] = "/sys/kernel/debug/tracing/trace_marker";
const size_t kMarkerLineSize = 512;

// Atomic because the writer may be swapped while hooks on other threads load it; SetMarkerWriter
// keeps it non-null.
std::atomic<MarkerWriter> gs_pfnMarkerWriter{&cl_write};

// Kernel names by address text, shared by all threads.
struct CKernelNameMap {
  std::mutex m_kMutex;
  std::map<std::string, std::string> m_kNames;
};

CKernelNameMap& mapKernelName() {
  // Kept to the end of the process: kernels may be created from exit handlers.
  static CKernelNameMap* s = new CKernelNameMap;
  return *s;
}

int ThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

void WriteMarker(char* line) { gs_pfnMarkerWriter.load()(line); }

void WriteEndMarker(int tid) {
  char line[kMarkerLineSize];
  std::snprintf(line, sizeof(line), "E|%d", tid);
  WriteMarker(line);
}

}  // namespace

int cl_write(char* line) {
  FILE* file = std::fopen(kMarkerFile, "w");
  if (!file) return -1;
  if (std::fputs(line, file) == EOF) {
    std::fclose(file);
    return -1;
  }
  // fputs may only fill the buffer, so a refused write can first show up here. The result is kept
  // because the file must be closed either way.
  int flushed = std::fflush(file);
  std::fclose(file);
  return flushed == 0 ? 0 : -1;
}

MarkerWriter SetMarkerWriter(MarkerWriter writer) {
  return gs_pfnMarkerWriter.exchange(writer ? writer : &cl_write);
}

void clClearKernelNameMap() {
  CKernelNameMap& names = mapKernelName();
  std::lock_guard<std::mutex> lock(names.m_kMutex);
  names.m_kNames.clear();
}

void clSaveKernelName(cl_kernel kernel, const char* name) {
  // The text is built before the lock is taken, which keeps the locked part short.
  std::string address = clGetKernelAddress(kernel);
  CKernelNameMap& names = mapKernelName();
  std::lock_guard<std::mutex> lock(names.m_kMutex);
  // Overwrites an earlier name, since a handle's address can be reused once its kernel is
  // released.
  names.m_kNames[address] = name ? name : "";
}

std::string clGetKernelName(cl_kernel kernel) {
  std::string address = clGetKernelAddress(kernel);
  CKernelNameMap& names = mapKernelName();
  std::lock_guard<std::mutex> lock(names.m_kMutex);
  // The returned string is copied while the lock is still held, so a later clear cannot touch it.
  return names.m_kNames[address];
}

std::string clGetKernelAddress(cl_kernel kernel) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", static_cast<const void*>(kernel));
  return text;
}

// The hooks run inside the dispatch functions: out of memory drops their
// lines (both, as the end line needs no memory) and nothing leaves them.
void handleCreateKernelProfile(cl_kernel kernel, const char* kernel_name) {
  GuardedVoid(__func__, [&] {
    const char* name = kernel_name ? kernel_name : "";
    clSaveKernelName(kernel, name);
    int tid = ThreadId();
    char line[kMarkerLineSize];
    // With thread 42 and kernel "conv" the line starts "B|42|clCreateKernel,kernel_name=conv".
    // Longer lines are cut to 511 characters and stay terminated.
    std::snprintf(line, sizeof(line), "B|%d|clCreateKernel,kernel_name=%s,kernel_address=%s", tid,
                  name, clGetKernelAddress(kernel).c_str());
    WriteMarker(line);
    WriteEndMarker(tid);
  });
}

void handleCreateKernelNULL(cl_kernel, const char*) {}

void handleEnqueueNDRangeKernelProfile(cl_kernel kernel, cl_uint work_dim) {
  GuardedVoid(__func__, [&] {
    int tid = ThreadId();
    std::string name = clGetKernelName(kernel);
    char line[kMarkerLineSize];
    std::snprintf(line, sizeof(line),
                  "B|%d|clEnqueueNDRangeKernel,kernel=%s,work_dim=%d,kernel_address=%s", tid,
                  name.c_str(), static_cast<int>(work_dim), clGetKernelAddress(kernel).c_str());
    WriteMarker(line);
    // Follows at once, so the slice marks the moment of the enqueue and not the kernel's running
    // time.
    WriteEndMarker(tid);
  });
}

void handleEnqueueNDRangeKernelNULL(cl_kernel, cl_uint) {}

// The flush's own status is dropped and the result of the wait is returned instead.
cl_int handleFlushFinishReal(cl_command_queue queue, cl_int) { return QV::clFinish(queue); }

cl_int handleFlushFinishNULL(cl_command_queue, cl_int status) { return status; }

}  // namespace QV
