/* OpenCL attach C API of the Vorn library: puts OpenCL commands into a
 * program by hand. Each QVProgram_AttachCL<Call> takes the call's arguments
 * together with what the call produced (created handle, event, mapped
 * pointer), records them into a new command and attaches it to the program,
 * which takes the only reference. They create nothing on the platform, but
 * some commands ask the driver about the objects they are given: a context
 * queries its devices' names and versions (clGetDeviceInfo), a build the
 * program's devices and their versions (clGetProgramInfo, clGetDeviceInfo),
 * a launch the kernel's program (clGetKernelInfo) and, in bit-true debug
 * mode, it waits for the queue and reads the kernel's buffers (clFinish,
 * clGetMemObjectInfo, clEnqueueReadBuffer). They return 0, or
 * QV_STATUS_INVALID_ARGUMENT for a null program, a launch dimension outside
 * 1 to 3, or a copy that cannot be allocated; no exception leaves them. */
#ifndef VORN_QVCL_H
#define VORN_QVCL_H

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "vorn/QVExport.h"
#include "vorn/QVTypes.h"

VORN_EXTERN_C_BEGIN

/* Contexts and command queues. */
VORN_API int QVProgram_AttachCLCreateContext(QVProgram* program,
                                             const cl_context_properties* properties,
                                             cl_uint num_devices, const cl_device_id* devices,
                                             cl_context context);
VORN_API int QVProgram_AttachCLRetainContext(QVProgram* program, cl_context context);
VORN_API int QVProgram_AttachCLReleaseContext(QVProgram* program, cl_context context);
VORN_API int QVProgram_AttachCLCreateCommandQueue(QVProgram* program, cl_context context,
                                                  cl_device_id device,
                                                  cl_command_queue_properties properties,
                                                  cl_command_queue queue);
VORN_API int QVProgram_AttachCLRetainCommandQueue(QVProgram* program, cl_command_queue queue);
VORN_API int QVProgram_AttachCLReleaseCommandQueue(QVProgram* program, cl_command_queue queue);

/* Memory objects and shared virtual memory. */
VORN_API int QVProgram_AttachCLCreateBuffer(QVProgram* program, cl_context context,
                                            cl_mem_flags flags, size_t size, void* host_ptr,
                                            cl_mem buffer);
VORN_API int QVProgram_AttachCLCreateImage(QVProgram* program, cl_context context,
                                           cl_mem_flags flags, const cl_image_format* format,
                                           const cl_image_desc* desc, void* host_ptr,
                                           cl_mem image);
VORN_API int QVProgram_AttachCLRetainMemObject(QVProgram* program, cl_mem mem);
VORN_API int QVProgram_AttachCLReleaseMemObject(QVProgram* program, cl_mem mem);
VORN_API int QVProgram_AttachCLImportMemory(QVProgram* program, cl_context context,
                                            cl_mem_flags flags,
                                            const cl_import_properties_arm* properties,
                                            void* memory, size_t size, cl_mem buffer);
VORN_API int QVProgram_AttachCLSVMAlloc(QVProgram* program, cl_context context,
                                        cl_svm_mem_flags flags, size_t size, cl_uint alignment,
                                        void* pointer);
VORN_API int QVProgram_AttachCLSVMFree(QVProgram* program, cl_context context, void* pointer);

/* Programs and kernels. */
VORN_API int QVProgram_AttachCLCreateProgramWithSource(QVProgram* program, cl_context context,
                                                       cl_uint count, const char** strings,
                                                       const size_t* lengths,
                                                       cl_program clProgram);
VORN_API int QVProgram_AttachCLCreateProgramWithBinary(QVProgram* program, cl_context context,
                                                       cl_uint num_devices,
                                                       const cl_device_id* devices,
                                                       const size_t* lengths,
                                                       const unsigned char** binaries,
                                                       cl_program clProgram);
VORN_API int QVProgram_AttachCLRetainProgram(QVProgram* program, cl_program clProgram);
VORN_API int QVProgram_AttachCLReleaseProgram(QVProgram* program, cl_program clProgram);
VORN_API int QVProgram_AttachCLBuildProgram(QVProgram* program, cl_program clProgram,
                                            cl_uint num_devices, const cl_device_id* devices,
                                            const char* options);
VORN_API int QVProgram_AttachCLCreateKernel(QVProgram* program, cl_program clProgram,
                                            const char* kernel_name, cl_kernel kernel);
VORN_API int QVProgram_AttachCLCreateKernelsInProgram(QVProgram* program, cl_program clProgram,
                                                      cl_uint num_kernels, cl_kernel* kernels);
VORN_API int QVProgram_AttachCLRetainKernel(QVProgram* program, cl_kernel kernel);
VORN_API int QVProgram_AttachCLReleaseKernel(QVProgram* program, cl_kernel kernel);
VORN_API int QVProgram_AttachCLSetKernelArg(QVProgram* program, cl_kernel kernel,
                                            cl_uint arg_index, size_t arg_size,
                                            const void* arg_value);

/* Events and synchronisation. */
VORN_API int QVProgram_AttachCLRetainEvent(QVProgram* program, cl_event event);
VORN_API int QVProgram_AttachCLReleaseEvent(QVProgram* program, cl_event event);
VORN_API int QVProgram_AttachCLWaitForEvents(QVProgram* program, cl_uint num_events,
                                             const cl_event* events);
VORN_API int QVProgram_AttachCLFlush(QVProgram* program, cl_command_queue queue);
VORN_API int QVProgram_AttachCLFinish(QVProgram* program, cl_command_queue queue);
VORN_API int QVProgram_AttachCLEnqueueMarker(QVProgram* program, cl_command_queue queue,
                                             cl_event event);
VORN_API int QVProgram_AttachCLEnqueueMarkerWithWaitList(QVProgram* program,
                                                         cl_command_queue queue,
                                                         cl_uint num_events,
                                                         const cl_event* wait_list,
                                                         cl_event event);

/* Enqueued work. */
VORN_API int QVProgram_AttachCLEnqueueReadBuffer(QVProgram* program, cl_command_queue queue,
                                                 cl_mem buffer, cl_bool blocking, size_t offset,
                                                 size_t size, void* ptr, cl_uint num_events,
                                                 const cl_event* wait_list, cl_event event);
VORN_API int QVProgram_AttachCLEnqueueWriteBuffer(QVProgram* program, cl_command_queue queue,
                                                  cl_mem buffer, cl_bool blocking, size_t offset,
                                                  size_t size, const void* ptr,
                                                  cl_uint num_events, const cl_event* wait_list,
                                                  cl_event event);
VORN_API int QVProgram_AttachCLEnqueueMapBuffer(QVProgram* program, cl_command_queue queue,
                                                cl_mem buffer, cl_bool blocking,
                                                cl_map_flags flags, size_t offset, size_t size,
                                                cl_uint num_events, const cl_event* wait_list,
                                                cl_event event, void* mapped_ptr);
VORN_API int QVProgram_AttachCLEnqueueUnmapMemObject(QVProgram* program, cl_command_queue queue,
                                                     cl_mem mem, void* mapped_ptr,
                                                     cl_uint num_events,
                                                     const cl_event* wait_list, cl_event event);
VORN_API int QVProgram_AttachCLEnqueueCopyBufferToImage(QVProgram* program,
                                                        cl_command_queue queue, cl_mem buffer,
                                                        cl_mem image, size_t offset,
                                                        const size_t* origin,
                                                        const size_t* region, cl_uint num_events,
                                                        const cl_event* wait_list,
                                                        cl_event event);
VORN_API int QVProgram_AttachCLEnqueueNDRangeKernel(QVProgram* program, cl_command_queue queue,
                                                    cl_kernel kernel, cl_uint work_dim,
                                                    const size_t* global_work_offset,
                                                    const size_t* global_work_size,
                                                    const size_t* local_work_size,
                                                    cl_uint num_events, const cl_event* wait_list,
                                                    cl_event event);
VORN_API int QVProgram_AttachCLEnqueueSVMMap(QVProgram* program, cl_command_queue queue,
                                             cl_bool blocking, cl_map_flags flags, void* svm_ptr,
                                             size_t size, cl_uint num_events,
                                             const cl_event* wait_list, cl_event event);
VORN_API int QVProgram_AttachCLEnqueueSVMUnmap(QVProgram* program, cl_command_queue queue,
                                               void* svm_ptr, cl_uint num_events,
                                               const cl_event* wait_list, cl_event event);

/* The built-in strided memory-copy kernel: the prepare command builds it at
 * replay under the given kernel handle, the copy command launches it. Each
 * array holds four values (a null array reads as zeros). */
VORN_API int QVProgram_AttachCLPrepareMemoryCopy(QVProgram* program, cl_context context,
                                                 cl_uint num_devices, const cl_device_id* devices,
                                                 cl_kernel kernel);
VORN_API int QVProgram_AttachCLEnqueueMemoryCopy(QVProgram* program, cl_command_queue queue,
                                                 cl_kernel kernel, cl_bool blocking, cl_mem dst,
                                                 cl_mem src, cl_uint copyLength,
                                                 cl_uint dstStride[4], cl_uint srcStride[4],
                                                 cl_uint dimension[4]);

/* Handles recorded by the first context / command-queue creation of the tree
 * (depth first), or null. Record-time values: live only in the recording process. */
VORN_API cl_context QVProgram_GetCLContext(QVProgram* program);
VORN_API cl_command_queue QVProgram_GetCLCommandQueue(QVProgram* program);

/* Replaces every program-from-source command of the tree, in its own slot,
 * by a program-from-binary command holding the built program's device
 * binaries. The recorded programs must still be live and built. 0 (also when
 * some conversions failed and left their source command in place),
 * QV_STATUS_INVALID_ARGUMENT for a null program, QV_STATUS_NOTHING_FOUND
 * when the tree has no program-from-source command. */
VORN_API int QVProgram_ReplaceWithCLCreateProgramWithBinary(QVProgram* program);

VORN_EXTERN_C_END

#endif
