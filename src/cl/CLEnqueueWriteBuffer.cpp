/*
 * Forwards a buffer write, with its arguments unchanged and in order, to the QV dispatch function
 * and returns that function's error code.
 */
#include "cl/CLEnqueueWriteBuffer.h"

#include "cl/OpenCL.h"

namespace QV {

cl_int CCLEnqueueWriteBuffer::Call(cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                                   size_t offset, size_t cb, const void* ptr, cl_uint count,
                                   const cl_event* list, cl_event* event) {
  return QV::clEnqueueWriteBuffer(queue, buffer, blocking, offset, cb, ptr, count, list, event);
}

}  // namespace QV
