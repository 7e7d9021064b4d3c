// OpenCL attach C API: records OpenCL calls into a program by hand, looks up
// the recorded context and queue, and turns source programs into binaries.
#include <vector>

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
#include "cl/CLEnqueueMemoryCopy.h"
#include "cl/CLEnqueueNDRangeKernel.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueSVMMap.h"
#include "cl/CLEnqueueSVMUnmap.h"
#include "cl/CLEnqueueUnmapMemObject.h"
#include "cl/CLEnqueueWriteBuffer.h"
#include "cl/CLFinish.h"
#include "cl/CLFlush.h"
#include "cl/CLImportMemory.h"
#include "cl/CLPrepareMemoryCopy.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"
#include "cl/CLSVMAlloc.h"
#include "cl/CLSVMFree.h"
#include "cl/CLSetKernelArg.h"
#include "cl/CLWaitForEvents.h"
#include "vorn/QVCL.h"

using namespace QV;

namespace {

// Whether the arguments fit the command: a launch's work dimension is 1 to 3.
// kFitsArgument names the argument Fits checks.
template <class C, class... A>
bool Fits(A...) {
  return true;
}
template <class C>
constexpr const char* kFitsArgument = "";
template <>
constexpr const char* kFitsArgument<CCLEnqueueNDRangeKernel> = "work_dim";
template <>
bool Fits<CCLEnqueueNDRangeKernel>(cl_command_queue, cl_kernel, cl_uint work_dim, const size_t*,
                                   const size_t*, const size_t*, cl_uint, const cl_event*, cl_event) {
  return CCLEnqueueNDRangeKernel::IsWorkDimension(work_dim);
}

// The shape of every attach function: log its name, record the arguments
// into a new command of class C, attach it (the program keeps the only
// reference). Counts the caller gives may ask for more memory than there is:
// then nothing is attached and QV_STATUS_INVALID_ARGUMENT is returned.
template <class C, class... A>
int AttachCL(const char* function, QVProgram* object, A... args) {
  return Guarded(function, QV_STATUS_INVALID_ARGUMENT, QV_STATUS_INVALID_ARGUMENT, [&]() -> int {
    QV_TRACE("Attach", "%s", function);
    CProgram* program = Identify<CProgram>(object);
    if (!program) return QV_STATUS_INVALID_ARGUMENT;
    if (!Fits<C>(args...)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s: invalid parameter %s", function, kFitsArgument<C>);
      return QV_STATUS_INVALID_ARGUMENT;
    }
    CPointer<C> command(new C);
    command->Record(args...);
    return program->AttachCommand(command);
  });
}

// Puts `binary` into the slot of `source` in its parent; false when the
// source is no longer attached, with the message of what was missing.
bool ReplaceInParent(CCLCreateProgramWithSource* source, CCLCreateProgramWithBinary* binary, int i) {
  CProgram* parent = source->GetAttachedProgram();
  if (!parent) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Program of CLCreateProgramWithSource (No. %d) is not found", i);
    return false;
  }
  int index = parent->GetCommandIndex(source);
  if (index < 0) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr,
           "Index of CLCreateProgramWithSource (No. %d) in program is not found", i);
    return false;
  }
  parent->SetCommand(index, binary);  // the returned source reference is dropped here
  return true;
}

// Replaces every source program of the tree by its built binaries.
int ReplaceWithBinaries(QVProgram* object) {
  QV_TRACE("Api", "QVProgram_ReplaceWithCLCreateProgramWithBinary");
  CProgram* program = Identify<CProgram>(object);
  if (!program) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "invalid parameter");
    return QV_STATUS_INVALID_ARGUMENT;
  }
  std::vector<CObject*> found;
  program->GetAllObjectsByNameRTTI(found, nullptr, &CCLCreateProgramWithSource::ms_kRTTI, false);
  // Held so that a source command outlives its replacement in the tree.
  std::vector<CPointer<CCLCreateProgramWithSource>> sources;
  for (CObject* object : found) sources.emplace_back(static_cast<CCLCreateProgramWithSource*>(object));
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CLCreateProgramWithSource node count(%d)",
         static_cast<int>(sources.size()));
  if (sources.empty()) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CLCreateProgramWithSource is not found");
    return QV_STATUS_NOTHING_FOUND;
  }
  for (size_t n = 0; n < sources.size(); ++n) {
    const int i = static_cast<int>(n);
    CPointer<CCLCreateProgramWithBinary> binary(new CCLCreateProgramWithBinary);
    int status = sources[n]->UpdateCLCreateProgramWithBinary(binary);
    if (status != QV_STATUS_OK) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "Update CLCreateProgramWithBinary (No. %d) is fail(%d)", i,
             status);
      continue;
    }
    ReplaceInParent(sources[n], binary, i);
  }
  return QV_STATUS_OK;
}

}  // namespace

#define VORN_QVCL_EXPAND(...) __VA_ARGS__

// Call name, (parameters after the program), (arguments of the class's Record).
#define VORN_QVCL_ATTACH_CALLS(X)                                                                 \
  X(CreateContext,                                                                                \
    (const cl_context_properties* properties, cl_uint num_devices, const cl_device_id* devices,  \
     cl_context context),                                                                         \
    (properties, num_devices, devices, context))                                                  \
  X(RetainContext, (cl_context context), (context))                                               \
  X(ReleaseContext, (cl_context context), (context))                                              \
  X(CreateCommandQueue,                                                                           \
    (cl_context context, cl_device_id device, cl_command_queue_properties properties,            \
     cl_command_queue queue),                                                                     \
    (context, device, properties, queue))                                                         \
  X(RetainCommandQueue, (cl_command_queue queue), (queue))                                        \
  X(ReleaseCommandQueue, (cl_command_queue queue), (queue))                                       \
  X(CreateBuffer,                                                                                 \
    (cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_mem buffer),        \
    (context, flags, size, host_ptr, buffer))                                                     \
  X(CreateImage,                                                                                  \
    (cl_context context, cl_mem_flags flags, const cl_image_format* format,                      \
     const cl_image_desc* desc, void* host_ptr, cl_mem image),                                    \
    (context, flags, format, desc, host_ptr, image))                                              \
  X(RetainMemObject, (cl_mem mem), (mem))                                                         \
  X(ReleaseMemObject, (cl_mem mem), (mem))                                                        \
  X(ImportMemory,                                                                                 \
    (cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties,         \
     void* memory, size_t size, cl_mem buffer),                                                   \
    (context, flags, properties, memory, size, buffer))                                           \
  X(SVMAlloc,                                                                                     \
    (cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment, void* pointer), \
    (context, flags, size, alignment, pointer))                                                   \
  X(SVMFree, (cl_context context, void* pointer), (context, pointer))                             \
  X(CreateProgramWithSource,                                                                      \
    (cl_context context, cl_uint count, const char** strings, const size_t* lengths,             \
     cl_program clProgram),                                                                       \
    (context, count, strings, lengths, clProgram))                                                \
  X(CreateProgramWithBinary,                                                                      \
    (cl_context context, cl_uint num_devices, const cl_device_id* devices,                       \
     const size_t* lengths, const unsigned char** binaries, cl_program clProgram),               \
    (context, num_devices, devices, lengths, binaries, clProgram))                                \
  X(RetainProgram, (cl_program clProgram), (clProgram))                                           \
  X(ReleaseProgram, (cl_program clProgram), (clProgram))                                          \
  X(BuildProgram,                                                                                 \
    (cl_program clProgram, cl_uint num_devices, const cl_device_id* devices,                     \
     const char* options),                                                                        \
    (clProgram, num_devices, devices, options))                                                   \
  X(CreateKernel, (cl_program clProgram, const char* kernel_name, cl_kernel kernel),             \
    (clProgram, kernel_name, kernel))                                                             \
  X(CreateKernelsInProgram, (cl_program clProgram, cl_uint num_kernels, cl_kernel* kernels),     \
    (clProgram, num_kernels, kernels))                                                            \
  X(RetainKernel, (cl_kernel kernel), (kernel))                                                   \
  X(ReleaseKernel, (cl_kernel kernel), (kernel))                                                  \
  X(SetKernelArg,                                                                                 \
    (cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void* arg_value),               \
    (kernel, arg_index, arg_size, arg_value))                                                     \
  X(RetainEvent, (cl_event event), (event))                                                       \
  X(ReleaseEvent, (cl_event event), (event))                                                      \
  X(WaitForEvents, (cl_uint num_events, const cl_event* events), (num_events, events))            \
  X(Flush, (cl_command_queue queue), (queue))                                                     \
  X(Finish, (cl_command_queue queue), (queue))                                                    \
  X(EnqueueMarker, (cl_command_queue queue, cl_event event), (queue, event))                      \
  X(EnqueueMarkerWithWaitList,                                                                    \
    (cl_command_queue queue, cl_uint num_events, const cl_event* wait_list, cl_event event),     \
    (queue, num_events, wait_list, event))                                                        \
  X(EnqueueReadBuffer,                                                                            \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,        \
     void* ptr, cl_uint num_events, const cl_event* wait_list, cl_event event),                  \
    (queue, buffer, blocking, offset, size, ptr, num_events, wait_list, event))                   \
  X(EnqueueWriteBuffer,                                                                           \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,        \
     const void* ptr, cl_uint num_events, const cl_event* wait_list, cl_event event),            \
    (queue, buffer, blocking, offset, size, ptr, num_events, wait_list, event))                   \
  X(EnqueueMapBuffer,                                                                             \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags, size_t offset, \
     size_t size, cl_uint num_events, const cl_event* wait_list, cl_event event,                 \
     void* mapped_ptr),                                                                           \
    (queue, buffer, blocking, flags, offset, size, num_events, wait_list, event, mapped_ptr))     \
  X(EnqueueUnmapMemObject,                                                                        \
    (cl_command_queue queue, cl_mem mem, void* mapped_ptr, cl_uint num_events,                   \
     const cl_event* wait_list, cl_event event),                                                  \
    (queue, mem, mapped_ptr, num_events, wait_list, event))                                       \
  X(EnqueueCopyBufferToImage,                                                                     \
    (cl_command_queue queue, cl_mem buffer, cl_mem image, size_t offset, const size_t* origin,   \
     const size_t* region, cl_uint num_events, const cl_event* wait_list, cl_event event),       \
    (queue, buffer, image, offset, origin, region, num_events, wait_list, event))                 \
  X(EnqueueNDRangeKernel,                                                                         \
    (cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,                                 \
     const size_t* global_work_offset, const size_t* global_work_size,                           \
     const size_t* local_work_size, cl_uint num_events, const cl_event* wait_list,               \
     cl_event event),                                                                             \
    (queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size, num_events, \
     wait_list, event))                                                                           \
  X(EnqueueSVMMap,                                                                                \
    (cl_command_queue queue, cl_bool blocking, cl_map_flags flags, void* svm_ptr, size_t size,   \
     cl_uint num_events, const cl_event* wait_list, cl_event event),                             \
    (queue, blocking, flags, svm_ptr, size, num_events, wait_list, event))                        \
  X(EnqueueSVMUnmap,                                                                              \
    (cl_command_queue queue, void* svm_ptr, cl_uint num_events, const cl_event* wait_list,       \
     cl_event event),                                                                             \
    (queue, svm_ptr, num_events, wait_list, event))                                               \
  X(PrepareMemoryCopy,                                                                            \
    (cl_context context, cl_uint num_devices, const cl_device_id* devices, cl_kernel kernel),    \
    (context, num_devices, devices, kernel))                                                      \
  X(EnqueueMemoryCopy,                                                                            \
    (cl_command_queue queue, cl_kernel kernel, cl_bool blocking, cl_mem dst, cl_mem src,         \
     cl_uint copyLength, cl_uint dstStride[4], cl_uint srcStride[4], cl_uint dimension[4]),      \
    (queue, kernel, blocking, dst, src, copyLength, dstStride, srcStride, dimension))

extern "C" {

#define VORN_QVCL_DEFINE_ATTACH(Call, params, args)                                  \
  VORN_API int QVProgram_AttachCL##Call(QVProgram* program, VORN_QVCL_EXPAND params) { \
    return AttachCL<CCL##Call>("QVProgram_AttachCL" #Call, program, VORN_QVCL_EXPAND args); \
  }
VORN_QVCL_ATTACH_CALLS(VORN_QVCL_DEFINE_ATTACH)
#undef VORN_QVCL_DEFINE_ATTACH

VORN_API cl_context QVProgram_GetCLContext(QVProgram* program) {
  return Guarded(__func__, cl_context{}, cl_context{}, [&]() -> cl_context {
    CCLCreateContext* command = FindFirst<CCLCreateContext>(Identify<CProgram>(program));
    return command ? command->GetContext() : nullptr;
  });
}

VORN_API cl_command_queue QVProgram_GetCLCommandQueue(QVProgram* program) {
  return Guarded(__func__, cl_command_queue{}, cl_command_queue{}, [&]() -> cl_command_queue {
    CCLCreateCommandQueue* command = FindFirst<CCLCreateCommandQueue>(Identify<CProgram>(program));
    return command ? command->GetCommandQueue() : nullptr;
  });
}

VORN_API int QVProgram_ReplaceWithCLCreateProgramWithBinary(QVProgram* object) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, QV_STATUS_INVALID_ARGUMENT, [&] { return ReplaceWithBinaries(object); });
}

}  // extern "C"
