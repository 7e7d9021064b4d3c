// The recording functions that capture their call: each checks the program
// and the call's required arguments, lets a new command record the call and
// appends it to the program. A launch's work dimension must be 1 to 3.
#include "CBoundary.h"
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

// Whether every required argument is given (non-null, non-zero).
template <class... R>
bool Given(R... required) {
  return (static_cast<bool>(required) && ...);
}

// The shape of every recording function: log its name; with a program (of
// class CProgram, identified before use) and the required arguments, a new
// command of class C records the call and goes to the end of program, which
// then holds its only reference. Record's own status is not examined. No
// exception leaves it: out of memory and any other failure give
// QV_STATUS_INVALID_ARGUMENT and leave the program alone.
template <class C, class... A>
int Attach(const char* name, QVProgram* target, bool required, A... args) {
  return QV::Guarded(name, QV_STATUS_INVALID_ARGUMENT, QV_STATUS_INVALID_ARGUMENT, [&]() -> int {
    QV_TRACE("Attach", "%s", name);
    QV::CProgram* program = QV::Identify<QV::CProgram>(target);
    if (!program || !required) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "invalid parameter");
      return QV_STATUS_INVALID_ARGUMENT;
    }
    QV::CPointer<C> command(new C);
    command->Record(args...);
    return program->AttachCommand(command.Get());
  });
}

}  // namespace

extern "C" {
VORN_API int Vorn_AttachclCreateContext VORN_ATTACH_PARAMS_clCreateContext {
  return Attach<QV::CCLCreateContext>(__func__, target, Given(num_devices, devices, context), properties, num_devices, devices, context);
}

VORN_API int Vorn_AttachclRetainContext VORN_ATTACH_PARAMS_clRetainContext {
  return Attach<QV::CCLRetainContext>(__func__, target, Given(context), context);
}

VORN_API int Vorn_AttachclReleaseContext VORN_ATTACH_PARAMS_clReleaseContext {
  return Attach<QV::CCLReleaseContext>(__func__, target, Given(context), context);
}

VORN_API int Vorn_AttachclCreateCommandQueue VORN_ATTACH_PARAMS_clCreateCommandQueue {
  return Attach<QV::CCLCreateCommandQueue>(__func__, target, Given(context, device, queue), context, device, properties, queue);
}

VORN_API int Vorn_AttachclRetainCommandQueue VORN_ATTACH_PARAMS_clRetainCommandQueue {
  return Attach<QV::CCLRetainCommandQueue>(__func__, target, Given(command_queue), command_queue);
}

VORN_API int Vorn_AttachclReleaseCommandQueue VORN_ATTACH_PARAMS_clReleaseCommandQueue {
  return Attach<QV::CCLReleaseCommandQueue>(__func__, target, Given(command_queue), command_queue);
}

VORN_API int Vorn_AttachclCreateBuffer VORN_ATTACH_PARAMS_clCreateBuffer {
  return Attach<QV::CCLCreateBuffer>(__func__, target, Given(context, size, buffer), context, flags, size, host_ptr, buffer);
}

VORN_API int Vorn_AttachclCreateImage VORN_ATTACH_PARAMS_clCreateImage {
  return Attach<QV::CCLCreateImage>(__func__, target, Given(context, image_format, image_desc, image), context, flags, image_format, image_desc, host_ptr, image);
}

VORN_API int Vorn_AttachclRetainMemObject VORN_ATTACH_PARAMS_clRetainMemObject {
  return Attach<QV::CCLRetainMemObject>(__func__, target, Given(memobj), memobj);
}

VORN_API int Vorn_AttachclReleaseMemObject VORN_ATTACH_PARAMS_clReleaseMemObject {
  return Attach<QV::CCLReleaseMemObject>(__func__, target, Given(memobj), memobj);
}

VORN_API int Vorn_AttachclSVMAlloc VORN_ATTACH_PARAMS_clSVMAlloc {
  return Attach<QV::CCLSVMAlloc>(__func__, target, Given(context, flags, size, pointer), context, flags, size, alignment, pointer);
}

VORN_API int Vorn_AttachclSVMFree VORN_ATTACH_PARAMS_clSVMFree {
  return Attach<QV::CCLSVMFree>(__func__, target, Given(context, svm_pointer), context, svm_pointer);
}

VORN_API int Vorn_AttachclCreateProgramWithSource VORN_ATTACH_PARAMS_clCreateProgramWithSource {
  return Attach<QV::CCLCreateProgramWithSource>(__func__, target, Given(context, count, strings, program), context, count, strings, lengths, program);
}

VORN_API int Vorn_AttachclCreateProgramWithBinary VORN_ATTACH_PARAMS_clCreateProgramWithBinary {
  return Attach<QV::CCLCreateProgramWithBinary>(__func__, target, Given(context, num_devices, device_list, lengths, binaries, program), context, num_devices, device_list, lengths, binaries, program);
}

VORN_API int Vorn_AttachclRetainProgram VORN_ATTACH_PARAMS_clRetainProgram {
  return Attach<QV::CCLRetainProgram>(__func__, target, Given(program), program);
}

VORN_API int Vorn_AttachclReleaseProgram VORN_ATTACH_PARAMS_clReleaseProgram {
  return Attach<QV::CCLReleaseProgram>(__func__, target, Given(program), program);
}

VORN_API int Vorn_AttachclBuildProgram VORN_ATTACH_PARAMS_clBuildProgram {
  return Attach<QV::CCLBuildProgram>(__func__, target, Given(program), program, num_devices, device_list, options);
}

VORN_API int Vorn_AttachclCreateKernel VORN_ATTACH_PARAMS_clCreateKernel {
  return Attach<QV::CCLCreateKernel>(__func__, target, Given(program, kernel_name, kernel), program, kernel_name, kernel);
}

VORN_API int Vorn_AttachclCreateKernelsInProgram VORN_ATTACH_PARAMS_clCreateKernelsInProgram {
  return Attach<QV::CCLCreateKernelsInProgram>(__func__, target, Given(program, kernels), program, num_kernels, kernels);
}

VORN_API int Vorn_AttachclRetainKernel VORN_ATTACH_PARAMS_clRetainKernel {
  return Attach<QV::CCLRetainKernel>(__func__, target, Given(kernel), kernel);
}

VORN_API int Vorn_AttachclReleaseKernel VORN_ATTACH_PARAMS_clReleaseKernel {
  return Attach<QV::CCLReleaseKernel>(__func__, target, Given(kernel), kernel);
}

VORN_API int Vorn_AttachclSetKernelArg VORN_ATTACH_PARAMS_clSetKernelArg {
  // A NULL value with a size is a local-memory argument.
  return Attach<QV::CCLSetKernelArg>(__func__, target, Given(kernel, arg_size), kernel, arg_index, arg_size, arg_value);
}

VORN_API int Vorn_AttachclRetainEvent VORN_ATTACH_PARAMS_clRetainEvent {
  return Attach<QV::CCLRetainEvent>(__func__, target, Given(event), event);
}

VORN_API int Vorn_AttachclReleaseEvent VORN_ATTACH_PARAMS_clReleaseEvent {
  return Attach<QV::CCLReleaseEvent>(__func__, target, Given(event), event);
}

VORN_API int Vorn_AttachclWaitForEvents VORN_ATTACH_PARAMS_clWaitForEvents {
  return Attach<QV::CCLWaitForEvents>(__func__, target, Given(num_events, event_list), num_events, event_list);
}

VORN_API int Vorn_AttachclFlush VORN_ATTACH_PARAMS_clFlush {
  return Attach<QV::CCLFlush>(__func__, target, Given(command_queue), command_queue);
}

VORN_API int Vorn_AttachclFinish VORN_ATTACH_PARAMS_clFinish {
  return Attach<QV::CCLFinish>(__func__, target, Given(command_queue), command_queue);
}

VORN_API int Vorn_AttachclEnqueueReadBuffer VORN_ATTACH_PARAMS_clEnqueueReadBuffer {
  return Attach<QV::CCLEnqueueReadBuffer>(__func__, target, Given(command_queue, buffer, size, ptr), command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueWriteBuffer VORN_ATTACH_PARAMS_clEnqueueWriteBuffer {
  return Attach<QV::CCLEnqueueWriteBuffer>(__func__, target, Given(command_queue, buffer, size, ptr), command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueCopyBufferToImage VORN_ATTACH_PARAMS_clEnqueueCopyBufferToImage {
  return Attach<QV::CCLEnqueueCopyBufferToImage>(__func__, target, Given(command_queue, src_buffer, dst_image, dst_origin, region), command_queue, src_buffer, dst_image, src_offset, dst_origin, region, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueMapBuffer VORN_ATTACH_PARAMS_clEnqueueMapBuffer {
  return Attach<QV::CCLEnqueueMapBuffer>(__func__, target, Given(command_queue, buffer, map_flags, size, mapped_pointer), command_queue, buffer, blocking_map, map_flags, offset, size, num_events_in_wait_list, event_wait_list, event, mapped_pointer);
}

VORN_API int Vorn_AttachclEnqueueUnmapMemObject VORN_ATTACH_PARAMS_clEnqueueUnmapMemObject {
  return Attach<QV::CCLEnqueueUnmapMemObject>(__func__, target, Given(command_queue, memobj, mapped_ptr), command_queue, memobj, mapped_ptr, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueNDRangeKernel VORN_ATTACH_PARAMS_clEnqueueNDRangeKernel {
  return Attach<QV::CCLEnqueueNDRangeKernel>(__func__, target, Given(command_queue, kernel, global_work_size) && QV::CCLEnqueueNDRangeKernel::IsWorkDimension(work_dim), command_queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueMarker VORN_ATTACH_PARAMS_clEnqueueMarker {
  return Attach<QV::CCLEnqueueMarker>(__func__, target, Given(command_queue, event), command_queue, event);
}

VORN_API int Vorn_AttachclEnqueueMarkerWithWaitList VORN_ATTACH_PARAMS_clEnqueueMarkerWithWaitList {
  return Attach<QV::CCLEnqueueMarkerWithWaitList>(__func__, target, Given(command_queue), command_queue, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueSVMMap VORN_ATTACH_PARAMS_clEnqueueSVMMap {
  return Attach<QV::CCLEnqueueSVMMap>(__func__, target, Given(command_queue, flags, svm_ptr, size), command_queue, blocking_map, flags, svm_ptr, size, num_events_in_wait_list, event_wait_list, event);
}

VORN_API int Vorn_AttachclEnqueueSVMUnmap VORN_ATTACH_PARAMS_clEnqueueSVMUnmap {
  return Attach<QV::CCLEnqueueSVMUnmap>(__func__, target, Given(command_queue, svm_ptr), command_queue, svm_ptr, num_events_in_wait_list, event_wait_list, event);
}

}  // extern "C"
