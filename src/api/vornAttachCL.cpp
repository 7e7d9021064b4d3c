// The recording functions that capture their call: each checks the program
// and the call's required arguments, lets a new command record the call and
// appends it to the program.
#include <new>

#include "Log.h"
#include "Program.h"
#include "cl/CLBuildProgram.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/CLCreateImage.h"
#include "cl/CLCreateKernel.h"
#include "cl/CLCreateKernelsInProgram.h"
#include "cl/CLCreateProgramWithBinary.h"
#include "cl/CLCreateProgramWithSource.h"
#include "cl/CLEnqueueCopyBufferToImage.h"
#include "cl/CLEnqueueMapBuffer.h"
#include "cl/CLEnqueueMarker.h"
#include "cl/CLEnqueueMarkerWithWaitList.h"
#include "cl/CLEnqueueNDRangeKernel.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueSVMMap.h"
#include "cl/CLEnqueueSVMUnmap.h"
#include "cl/CLEnqueueUnmapMemObject.h"
#include "cl/CLEnqueueWriteBuffer.h"
#include "cl/CLFinish.h"
#include "cl/CLFlush.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"
#include "cl/CLSVMAlloc.h"
#include "cl/CLSVMFree.h"
#include "cl/CLSetKernelArg.h"
#include "cl/CLWaitForEvents.h"
#include "vorn/vornAttachCL.h"

namespace {

constexpr int kInvalidParameter = 17;
constexpr int kNotRecorded = 3;

// Logs the entry; whether the program and every required argument are given
// (non-null, non-zero).
template <class... R>
bool Accepts(const char* name, QVProgram* program, R... required) {
  QV_TRACE("Attach", "%s", name);
  if (program && (static_cast<bool>(required) && ...)) return true;
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "invalid parameter");
  return false;
}

// A new command of class C records the call and goes to the end of program,
// which then holds its only reference. Record's own status is not examined.
template <class C, class... A>
int Append(QVProgram* program, A... args) {
  try {
    QV::CPointer<C> command(new C);
    command->Record(args...);
    return program->AttachCommand(command.Get());
  } catch (const std::bad_alloc&) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "out of memory");
    return kNotRecorded;
  }
}

}  // namespace

extern "C" {
VORN_API int Vorn_AttachclCreateContext VORN_ATTACH_PARAMS_clCreateContext {
  if (!Accepts(__func__, target, num_devices, devices, context)) return kInvalidParameter;
  return Append<QV::CCLCreateContext>(target, properties, num_devices, devices, context);
}

VORN_API int Vorn_AttachclRetainContext VORN_ATTACH_PARAMS_clRetainContext {
  if (!Accepts(__func__, target, context)) return kInvalidParameter;
  return Append<QV::CCLRetainContext>(target, context);
}

VORN_API int Vorn_AttachclReleaseContext VORN_ATTACH_PARAMS_clReleaseContext {
  if (!Accepts(__func__, target, context)) return kInvalidParameter;
  return Append<QV::CCLReleaseContext>(target, context);
}

VORN_API int Vorn_AttachclCreateCommandQueue VORN_ATTACH_PARAMS_clCreateCommandQueue {
  if (!Accepts(__func__, target, context, device, queue)) return kInvalidParameter;
  return Append<QV::CCLCreateCommandQueue>(target, context, device, properties, queue);
}

VORN_API int Vorn_AttachclRetainCommandQueue VORN_ATTACH_PARAMS_clRetainCommandQueue {
  if (!Accepts(__func__, target, command_queue)) return kInvalidParameter;
  return Append<QV::CCLRetainCommandQueue>(target, command_queue);
}

VORN_API int Vorn_AttachclReleaseCommandQueue VORN_ATTACH_PARAMS_clReleaseCommandQueue {
  if (!Accepts(__func__, target, command_queue)) return kInvalidParameter;
  return Append<QV::CCLReleaseCommandQueue>(target, command_queue);
}

VORN_API int Vorn_AttachclCreateBuffer VORN_ATTACH_PARAMS_clCreateBuffer {
  if (!Accepts(__func__, target, context, size, buffer)) return kInvalidParameter;
  return Append<QV::CCLCreateBuffer>(target, context, flags, size, host_ptr, buffer);
}

VORN_API int Vorn_AttachclCreateImage VORN_ATTACH_PARAMS_clCreateImage {
  if (!Accepts(__func__, target, context, image_format, image_desc, image)) return kInvalidParameter;
  return Append<QV::CCLCreateImage>(target, context, flags, image_format, image_desc, host_ptr, image);
}

VORN_API int Vorn_AttachclRetainMemObject VORN_ATTACH_PARAMS_clRetainMemObject {
  if (!Accepts(__func__, target, memobj)) return kInvalidParameter;
  return Append<QV::CCLRetainMemObject>(target, memobj);
}

VORN_API int Vorn_AttachclReleaseMemObject VORN_ATTACH_PARAMS_clReleaseMemObject {
  if (!Accepts(__func__, target, memobj)) return kInvalidParameter;
  return Append<QV::CCLReleaseMemObject>(target, memobj);
}

VORN_API int Vorn_AttachclSVMAlloc VORN_ATTACH_PARAMS_clSVMAlloc {
  if (!Accepts(__func__, target, context, flags, size, pointer)) return kInvalidParameter;
  return Append<QV::CCLSVMAlloc>(target, context, flags, size, alignment, pointer);
}

VORN_API int Vorn_AttachclSVMFree VORN_ATTACH_PARAMS_clSVMFree {
  if (!Accepts(__func__, target, context, svm_pointer)) return kInvalidParameter;
  return Append<QV::CCLSVMFree>(target, context, svm_pointer);
}

VORN_API int Vorn_AttachclCreateProgramWithSource VORN_ATTACH_PARAMS_clCreateProgramWithSource {
  if (!Accepts(__func__, target, context, count, strings, program)) return kInvalidParameter;
  return Append<QV::CCLCreateProgramWithSource>(target, context, count, strings, lengths, program);
}

VORN_API int Vorn_AttachclCreateProgramWithBinary VORN_ATTACH_PARAMS_clCreateProgramWithBinary {
  if (!Accepts(__func__, target, context, num_devices, device_list, lengths, binaries, program)) return kInvalidParameter;
  return Append<QV::CCLCreateProgramWithBinary>(target, context, num_devices, device_list, lengths, binaries, program);
}

VORN_API int Vorn_AttachclRetainProgram VORN_ATTACH_PARAMS_clRetainProgram {
  if (!Accepts(__func__, target, program)) return kInvalidParameter;
  return Append<QV::CCLRetainProgram>(target, program);
}

VORN_API int Vorn_AttachclReleaseProgram VORN_ATTACH_PARAMS_clReleaseProgram {
  if (!Accepts(__func__, target, program)) return kInvalidParameter;
  return Append<QV::CCLReleaseProgram>(target, program);
}

VORN_API int Vorn_AttachclBuildProgram VORN_ATTACH_PARAMS_clBuildProgram {
  if (!Accepts(__func__, target, program)) return kInvalidParameter;
  return Append<QV::CCLBuildProgram>(target, program, num_devices, device_list, options);
}

VORN_API int Vorn_AttachclCreateKernel VORN_ATTACH_PARAMS_clCreateKernel {
  if (!Accepts(__func__, target, program, kernel_name, kernel)) return kInvalidParameter;
  return Append<QV::CCLCreateKernel>(target, program, kernel_name, kernel);
}

VORN_API int Vorn_AttachclCreateKernelsInProgram VORN_ATTACH_PARAMS_clCreateKernelsInProgram {
  if (!Accepts(__func__, target, program, kernels)) return kInvalidParameter;
  return Append<QV::CCLCreateKernelsInProgram>(target, program, num_kernels, kernels);
}

VORN_API int Vorn_AttachclRetainKernel VORN_ATTACH_PARAMS_clRetainKernel {
  if (!Accepts(__func__, target, kernel)) return kInvalidParameter;
  return Append<QV::CCLRetainKernel>(target, kernel);
}

VORN_API int Vorn_AttachclReleaseKernel VORN_ATTACH_PARAMS_clReleaseKernel {
  if (!Accepts(__func__, target, kernel)) return kInvalidParameter;
  return Append<QV::CCLReleaseKernel>(target, kernel);
}

VORN_API int Vorn_AttachclSetKernelArg VORN_ATTACH_PARAMS_clSetKernelArg {
  if (!Accepts(__func__, target, kernel, arg_size, arg_value)) return kInvalidParameter;
  return Append<QV::CCLSetKernelArg>(target, kernel, arg_index, arg_size, arg_value);
}

VORN_API int Vorn_AttachclRetainEvent VORN_ATTACH_PARAMS_clRetainEvent {
  if (!Accepts(__func__, target, event)) return kInvalidParameter;
  return Append<QV::CCLRetainEvent>(target, event);
}

VORN_API int Vorn_AttachclReleaseEvent VORN_ATTACH_PARAMS_clReleaseEvent {
  if (!Accepts(__func__, target, event)) return kInvalidParameter;
  return Append<QV::CCLReleaseEvent>(target, event);
}

VORN_API int Vorn_AttachclWaitForEvents VORN_ATTACH_PARAMS_clWaitForEvents {
  if (!Accepts(__func__, target, num_events, event_list)) return kInvalidParameter;
  return Append<QV::CCLWaitForEvents>(target, num_events, event_list);
}

VORN_API int Vorn_AttachclFlush VORN_ATTACH_PARAMS_clFlush {
  if (!Accepts(__func__, target, command_queue)) return kInvalidParameter;
  return Append<QV::CCLFlush>(target, command_queue);
}

VORN_API int Vorn_AttachclFinish VORN_ATTACH_PARAMS_clFinish {
  if (!Accepts(__func__, target, command_queue)) return kInvalidParameter;
  return Append<QV::CCLFinish>(target, command_queue);
}

VORN_API int Vorn_AttachclEnqueueReadBuffer VORN_ATTACH_PARAMS_clEnqueueReadBuffer {
  if (!Accepts(__func__, target, command_queue, buffer, size, ptr)) return kInvalidParameter;
  return Append<QV::CCLEnqueueReadBuffer>(target, command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueWriteBuffer VORN_ATTACH_PARAMS_clEnqueueWriteBuffer {
  if (!Accepts(__func__, target, command_queue, buffer, size, ptr)) return kInvalidParameter;
  return Append<QV::CCLEnqueueWriteBuffer>(target, command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueCopyBufferToImage VORN_ATTACH_PARAMS_clEnqueueCopyBufferToImage {
  if (!Accepts(__func__, target, command_queue, src_buffer, dst_image, dst_origin, region)) return kInvalidParameter;
  return Append<QV::CCLEnqueueCopyBufferToImage>(target, command_queue, src_buffer, dst_image, src_offset, dst_origin, region, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueMapBuffer VORN_ATTACH_PARAMS_clEnqueueMapBuffer {
  if (!Accepts(__func__, target, command_queue, buffer, map_flags, size, mapped_pointer)) return kInvalidParameter;
  return Append<QV::CCLEnqueueMapBuffer>(target, command_queue, buffer, blocking_map, map_flags, offset, size, num_events_in_wait_list, event_wait_list, event, mapped_pointer);
}

VORN_API int Vorn_AttachclEnqueueUnmapMemObject VORN_ATTACH_PARAMS_clEnqueueUnmapMemObject {
  if (!Accepts(__func__, target, command_queue, memobj, mapped_ptr)) return kInvalidParameter;
  return Append<QV::CCLEnqueueUnmapMemObject>(target, command_queue, memobj, mapped_ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueNDRangeKernel VORN_ATTACH_PARAMS_clEnqueueNDRangeKernel {
  if (!Accepts(__func__, target, command_queue, kernel, work_dim, global_work_size)) return kInvalidParameter;
  return Append<QV::CCLEnqueueNDRangeKernel>(target, command_queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueMarker VORN_ATTACH_PARAMS_clEnqueueMarker {
  if (!Accepts(__func__, target, command_queue, event)) return kInvalidParameter;
  return Append<QV::CCLEnqueueMarker>(target, command_queue, event);
}

VORN_API int Vorn_AttachclEnqueueMarkerWithWaitList VORN_ATTACH_PARAMS_clEnqueueMarkerWithWaitList {
  if (!Accepts(__func__, target, command_queue)) return kInvalidParameter;
  return Append<QV::CCLEnqueueMarkerWithWaitList>(target, command_queue, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueSVMMap VORN_ATTACH_PARAMS_clEnqueueSVMMap {
  if (!Accepts(__func__, target, command_queue, flags, svm_ptr, size)) return kInvalidParameter;
  return Append<QV::CCLEnqueueSVMMap>(target, command_queue, blocking_map, flags, svm_ptr, size, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueSVMUnmap VORN_ATTACH_PARAMS_clEnqueueSVMUnmap {
  if (!Accepts(__func__, target, command_queue, svm_ptr)) return kInvalidParameter;
  return Append<QV::CCLEnqueueSVMUnmap>(target, command_queue, svm_ptr, num_events_in_wait_list, event_wait_list, event);
}

}  // extern "C"
