// The dispatch functions: each makes sure the platform library was searched,
// switches recording off on the calling thread (except for the queries) and
// forwards the call through the entry-point table.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CBoundary.h"
#include "ContextTls.h"
#include "Log.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// The table comes back even when no library was found, or when the call arrives from the
// platform's initialiser during the search. Entries may then be null, so callers test the one they
// need.
CLSymbols& Loaded() {
  CLSymbols& table = CLSymbols::get();
  table.load_default();
  return table;
}

const size_t kPrintfBufferSize = 4096;
const size_t kExtensionsSize = 1024;

// Whether the first device offers cl_arm_printf (false too when it cannot be
// asked).
bool SupportsPrintf(CLSymbols& table, cl_uint num_devices, const cl_device_id* devices) {
  // Runs before a context exists, so the device list is still unchecked caller input.
  if (!table.clGetDeviceInfo || !devices || num_devices == 0) return false;
  // One byte more than the size passed to the platform, and zeroed, so strstr finds a terminator
  // even if all 1024 bytes are filled. An extension list that does not fit makes the query fail,
  // which counts as no support.
  char extensions[kExtensionsSize + 1] = {};
  if (table.clGetDeviceInfo(devices[0], CL_DEVICE_EXTENSIONS, kExtensionsSize, extensions,
                            nullptr) != CL_SUCCESS)
    return false;
  if (!std::strstr(extensions, "cl_arm_printf")) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Can not support cl_arm_printf\n\n");
    return false;
  }
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "Can support cl_arm_printf\n\n");
  return true;
}

// The caller's properties followed by the printf properties it lacks.
std::vector<cl_context_properties> WithPrintf(const cl_context_properties* properties) {
  std::vector<cl_context_properties> list;
  bool hasCallback = false, hasBufferSize = false;
  // Properties are key and value pairs ended by a zero key, and a null list counts as empty. For
  // example, {CL_CONTEXT_PLATFORM, p, 0} grows from 3 elements to 7: the pair, the callback pair,
  // the buffer size pair with 4096, and the final 0.
  for (const cl_context_properties* p = properties; p && p[0] != 0; p += 2) {
    hasCallback = hasCallback || p[0] == CL_PRINTF_CALLBACK_ARM;
    hasBufferSize = hasBufferSize || p[0] == CL_PRINTF_BUFFERSIZE_ARM;
    list.push_back(p[0]);
    list.push_back(p[1]);
  }
  // A callback or buffer size set by the caller is kept; the two are tested separately, so one may
  // be the caller's and the other ours.
  if (!hasCallback) {
    list.push_back(CL_PRINTF_CALLBACK_ARM);
    list.push_back(reinterpret_cast<cl_context_properties>(&callback));
  }
  if (!hasBufferSize) {
    list.push_back(CL_PRINTF_BUFFERSIZE_ARM);
    list.push_back(static_cast<cl_context_properties>(kPrintfBufferSize));
  }
  // The loop stops before the caller's terminator, so the list needs its own.
  list.push_back(0);
  return list;
}

}  // namespace

// The guard lives until the platform's function has returned, so calls the platform makes back
// into the library on this thread also run with recording off. `args` carries its own parentheses
// and so forms the call.
#define VORN_CL_CALL(name, kind, ret, params, args)                 \
  ret name params {                                                 \
    CDisableProgramStack guard;                                     \
    return CLForwarded<ECallKind::kind, &CLSymbols::name, ret> args; \
  }
// Without a guard there is nothing to destroy after the call, and the thread's recording state
// stays as it was.
#define VORN_CL_QUERY(name, kind, ret, params, args) \
  ret name params { return CLForwarded<ECallKind::kind, &CLSymbols::name, ret> args; }
// Expands to nothing, because a generated body would clash with the handwritten functions below,
// which add work around the platform's call.
#define VORN_CL_OWN(name, kind, ret, params, args)
#include "cl/calls.def"
#undef VORN_CL_QUERY
#undef VORN_CL_OWN

cl_context clCreateContext(const cl_context_properties* properties, cl_uint num_devices,
                           const cl_device_id* devices,
                           void(CL_CALLBACK* pfn_notify)(const char* errinfo,
                                                         const void* private_info, size_t cb,
                                                         void* user_data),
                           void* user_data, cl_int* errcode_ret) {
  CDisableProgramStack guard;
  CLSymbols& table = Loaded();
  if (!table.clCreateContext)
    return FailedCallResult<ECallKind::OBJECT, cl_context>(CL_OUT_OF_RESOURCES, errcode_ret);
  // Declared outside the lambda because `chosen` may point into it until the platform's call
  // returns.
  std::vector<cl_context_properties> list;
  const cl_context_properties* chosen = properties;
  // Out of memory for the longer list, the caller's properties go as they are.
  if (SupportsPrintf(table, num_devices, devices) && Guarded(__func__, false, false, [&] {
        list = WithPrintf(properties);
        return true;
      }))
    chosen = list.data();
  return table.clCreateContext(chosen, num_devices, devices, pfn_notify, user_data, errcode_ret);
}

cl_kernel clCreateKernel(cl_program program, const char* kernel_name, cl_int* errcode_ret) {
  CDisableProgramStack guard;
  CLSymbols& table = Loaded();
  if (!table.clCreateKernel)
    return FailedCallResult<ECallKind::OBJECT, cl_kernel>(CL_OUT_OF_RESOURCES, errcode_ret);
  cl_kernel kernel = table.clCreateKernel(program, kernel_name, errcode_ret);
  // Runs after the platform's call because the hook needs the new handle. It also runs when
  // creation failed, with a null kernel. The hook pointer is not tested, as the table starts with
  // do-nothing hooks.
  table.m_pfnCreateKernel.load()(kernel, kernel_name);
  return kernel;
}

cl_int clEnqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                              const size_t* global_work_offset, const size_t* global_work_size,
                              const size_t* local_work_size, cl_uint num_events_in_wait_list,
                              const cl_event* event_wait_list, cl_event* event) {
  CDisableProgramStack guard;
  CLSymbols& table = Loaded();
  // Runs before the entry is tested and before the platform's call, so the marker shows the
  // attempt and not its success.
  table.m_pfnEnqueueNDRangeKernel.load()(kernel, work_dim);
  if (!table.clEnqueueNDRangeKernel) return CL_OUT_OF_RESOURCES;
  return table.clEnqueueNDRangeKernel(command_queue, kernel, work_dim, global_work_offset,
                                      global_work_size, local_work_size, num_events_in_wait_list,
                                      event_wait_list, event);
}

cl_int clFlush(cl_command_queue command_queue) {
  CDisableProgramStack guard;
  CLSymbols& table = Loaded();
  if (!table.clFlush) return CL_OUT_OF_RESOURCES;
  cl_int status = table.clFlush(command_queue);
  // The hook decides the returned status: the default one hands back the flush's own, the
  // finishing one replaces it with that of clFinish.
  return table.m_pfnFlush.load()(command_queue, status);
}

void CL_CALLBACK callback(const char* buffer, size_t length, size_t, void*) {
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "kernel printf callback\n");
  // Written by length, so the text needs no terminator.
  if (buffer && length) std::fwrite(buffer, 1, length, stdout);
}

}  // namespace QV
