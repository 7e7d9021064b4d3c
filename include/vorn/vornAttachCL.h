/* Recording functions: each appends the command of one OpenCL call to a
 * program. The arguments after the program are the call's own, less its
 * error-code pointer, callbacks, callback data and written-back counts; an
 * event parameter is the event the call produced (or NULL), and a returned
 * object or pointer comes last. Each returns 0 when the command was
 * appended, QV_STATUS_NOT_RECORDABLE when recording of the call is not
 * implemented, QV_STATUS_INVALID_ARGUMENT when a required argument is NULL
 * or zero, a launch dimension is outside 1 to 3 or a copy cannot be
 * allocated. A NULL value with a size sets a
 * local-memory kernel argument. Some commands query the driver about the
 * objects they are given, as the attach functions of vorn/QVCL.h do.
 * The program to append to, target, comes first. */
#ifndef VORN_VORNATTACHCL_H
#define VORN_VORNATTACHCL_H

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "vorn/QVExport.h"
#include "vorn/QVTypes.h"

/* From here to the closing macro the names have C linkage in a C++ build. They cannot be
   overloaded, which is why related calls, such as the three image creators, each need a name of
   their own. */
VORN_EXTERN_C_BEGIN

VORN_API int Vorn_AttachclCreateSubDevices(QVProgram* target, cl_device_id in_device,
                                           const cl_device_partition_property* properties,
                                           cl_uint num_devices, cl_device_id* out_devices);
/* Retains and releases are commands of their own, so reference counting is part of the recorded
   sequence: a release recorded without its retain drops one reference more than the sequence took.
   On a root device OpenCL ignores both; they count for sub-devices. */
VORN_API int Vorn_AttachclRetainDevice(QVProgram* target, cl_device_id device);
VORN_API int Vorn_AttachclReleaseDevice(QVProgram* target, cl_device_id device);
/* Context commands serve more than replay: Vorn_CheckDriverCompatibility compares the devices
   recorded in them and reports QV_STATUS_NOTHING_FOUND for a tree that has none. The notify
   callback is dropped, and properties, when not NULL, must end with a 0 because no count is
   passed. */
VORN_API int Vorn_AttachclCreateContext(QVProgram* target, const cl_context_properties* properties,
                                        cl_uint num_devices, const cl_device_id* devices,
                                        cl_context context);
/* There is no device list because the call itself picks the devices that match device_type; the
   resulting context is the only link to them. */
VORN_API int Vorn_AttachclCreateContextFromType(QVProgram* target,
                                                const cl_context_properties* properties,
                                                cl_device_type device_type, cl_context context);
VORN_API int Vorn_AttachclRetainContext(QVProgram* target, cl_context context);
/* Stage matters for releases. A program with the QV_PROGRAM_EXECUTE bit may run once per frame on
   objects that INIT created once, so a release recorded there would take effect on the first
   frame; put it in a program whose mask is QV_PROGRAM_END. */
VORN_API int Vorn_AttachclReleaseContext(QVProgram* target, cl_context context);
/* properties is a bit mask here, while the WithProperties form below takes a list of key and value
   pairs ending in 0. Profiling is CL_QUEUE_PROFILING_ENABLE in this one and {CL_QUEUE_PROPERTIES,
   CL_QUEUE_PROFILING_ENABLE, 0} in the other. */
VORN_API int Vorn_AttachclCreateCommandQueue(QVProgram* target, cl_context context,
                                             cl_device_id device,
                                             cl_command_queue_properties properties,
                                             cl_command_queue queue);
VORN_API int Vorn_AttachclCreateCommandQueueWithProperties(QVProgram* target, cl_context context,
                                                           cl_device_id device,
                                                           const cl_queue_properties* properties,
                                                           cl_command_queue queue);
VORN_API int Vorn_AttachclRetainCommandQueue(QVProgram* target, cl_command_queue command_queue);
VORN_API int Vorn_AttachclReleaseCommandQueue(QVProgram* target, cl_command_queue command_queue);
/* The OpenCL call can also write back the previous property mask; that output has no parameter
   here. properties names the bits to change and enable says whether they are set or cleared. */
VORN_API int Vorn_AttachclSetCommandQueueProperty(QVProgram* target, cl_command_queue command_queue,
                                                  cl_command_queue_properties properties,
                                                  cl_bool enable);
/* host_ptr matters only with CL_MEM_USE_HOST_PTR or CL_MEM_COPY_HOST_PTR, and OpenCL requires NULL
   without them. It is an address of the recording process, so a replay needs it covered by an
   attached tensor or static data, and those affect only calls recorded after them. */
VORN_API int Vorn_AttachclCreateBuffer(QVProgram* target, cl_context context, cl_mem_flags flags,
                                       size_t size, void* host_ptr, cl_mem buffer);
/* buffer_create_info is untyped; buffer_create_type decides its layout. For
   CL_BUFFER_CREATE_TYPE_REGION it points to a cl_buffer_region in bytes: origin 4096 and size 1024
   cover bytes 4096 to 5119 of the parent. The parent's creation has to come earlier in the
   sequence. */
VORN_API int Vorn_AttachclCreateSubBuffer(QVProgram* target, cl_mem buffer, cl_mem_flags flags,
                                          cl_buffer_create_type buffer_create_type,
                                          const void* buffer_create_info, cl_mem new_buffer);
/* image_desc can itself name a memory object, for example the buffer behind a 1D buffer image, so
   that object has to be created earlier in the sequence too. */
VORN_API int Vorn_AttachclCreateImage(QVProgram* target, cl_context context, cl_mem_flags flags,
                                      const cl_image_format* image_format,
                                      const cl_image_desc* image_desc, void* host_ptr,
                                      cl_mem image);
/* The older form passes the sizes one by one instead of in a cl_image_desc. With a host_ptr, a row
   pitch of 0 means tightly packed rows: 640 pixels of 4 bytes give 2560 bytes. */
VORN_API int Vorn_AttachclCreateImage2D(QVProgram* target, cl_context context, cl_mem_flags flags,
                                        const cl_image_format* image_format, size_t image_width,
                                        size_t image_height, size_t image_row_pitch, void* host_ptr,
                                        cl_mem image);
/* A slice pitch of 0 with a host_ptr means row pitch times height: 2560 bytes by 480 rows give
   1228800 bytes per slice. Both pitches must be 0 when host_ptr is NULL. */
VORN_API int Vorn_AttachclCreateImage3D(QVProgram* target, cl_context context, cl_mem_flags flags,
                                        const cl_image_format* image_format, size_t image_width,
                                        size_t image_height, size_t image_depth,
                                        size_t image_row_pitch, size_t image_slice_pitch,
                                        void* host_ptr, cl_mem image);
/* Capacity is counted in packets, not bytes: a packet size of 16 with 256 packets holds 4096 bytes
   of payload. */
VORN_API int Vorn_AttachclCreatePipe(QVProgram* target, cl_context context, cl_mem_flags flags,
                                     cl_uint pipe_packet_size, cl_uint pipe_max_packets,
                                     const cl_pipe_properties* properties, cl_mem pipe);
/* What memory points to depends on the import type in properties. For a dma-buf import it is the
   address of an int holding the descriptor, not the pixel data; for a host import it is the memory
   itself. Vorn_SetFd supplies the descriptor that replayed imports of a tensor's recorded
   descriptor take. */
VORN_API int Vorn_AttachclImportMemoryARM(QVProgram* target, cl_context context, cl_mem_flags flags,
                                          const cl_import_properties_arm* properties, void* memory,
                                          size_t size, cl_mem memory_object);
/* One pair serves every cl_mem, so buffers, sub-buffers, images, pipes and imported memory are all
   counted through it. */
VORN_API int Vorn_AttachclRetainMemObject(QVProgram* target, cl_mem memobj);
VORN_API int Vorn_AttachclReleaseMemObject(QVProgram* target, cl_mem memobj);
/* The result is a plain address rather than an OpenCL object, and later SVM calls refer to the
   allocation by that address or one inside it. An alignment of 0 asks OpenCL for its default. */
VORN_API int Vorn_AttachclSVMAlloc(QVProgram* target, cl_context context, cl_svm_mem_flags flags,
                                   size_t size, cl_uint alignment, void* pointer);
/* This free does not wait for queued commands that still use the memory. Record a finish before
   it, or use the enqueued free, which takes its place in the queue. */
VORN_API int Vorn_AttachclSVMFree(QVProgram* target, cl_context context, void* svm_pointer);
VORN_API int Vorn_AttachclCreateSampler(QVProgram* target, cl_context context,
                                        cl_bool normalized_coords,
                                        cl_addressing_mode addressing_mode,
                                        cl_filter_mode filter_mode, cl_sampler sampler);
/* The list replaces the three positional settings above and ends in 0; a key left out takes the
   OpenCL default. {CL_SAMPLER_FILTER_MODE, CL_FILTER_LINEAR, 0} changes the filter alone. */
VORN_API int Vorn_AttachclCreateSamplerWithProperties(QVProgram* target, cl_context context,
                                                      const cl_sampler_properties* sampler_properties,
                                                      cl_sampler sampler);
VORN_API int Vorn_AttachclRetainSampler(QVProgram* target, cl_sampler sampler);
VORN_API int Vorn_AttachclReleaseSampler(QVProgram* target, cl_sampler sampler);
/* lengths may be NULL, or hold 0 for a string that ends in a null character. With count 2 and
   lengths {0, 12}, the first string is read to its terminator and the second is exactly 12 bytes
   long. */
VORN_API int Vorn_AttachclCreateProgramWithSource(QVProgram* target, cl_context context,
                                                  cl_uint count, const char** strings,
                                                  const size_t* lengths, cl_program program);
/* device_list, lengths and binaries run in parallel, with num_devices entries each. The per-device
   load status the call writes back is not taken. Binaries are generally tied to a device and
   driver, so a mismatch found by Vorn_CheckDriverCompatibility matters most for trees that hold
   this command. */
VORN_API int Vorn_AttachclCreateProgramWithBinary(QVProgram* target, cl_context context,
                                                  cl_uint num_devices,
                                                  const cl_device_id* device_list,
                                                  const size_t* lengths,
                                                  const unsigned char** binaries,
                                                  cl_program program);
/* kernel_names is one string with the names separated by semicolons, so "a;b" asks for two
   kernels. */
VORN_API int Vorn_AttachclCreateProgramWithBuiltInKernels(QVProgram* target, cl_context context,
                                                          cl_uint num_devices,
                                                          const cl_device_id* device_list,
                                                          const char* kernel_names,
                                                          cl_program program);
VORN_API int Vorn_AttachclRetainProgram(QVProgram* target, cl_program program);
VORN_API int Vorn_AttachclReleaseProgram(QVProgram* target, cl_program program);
/* Zero devices with a NULL list means every device of the program. The build must precede the
   creation of kernels from the program. In OpenCL a build given a callback may return before it
   has finished, and that callback is not part of the recorded arguments. */
VORN_API int Vorn_AttachclBuildProgram(QVProgram* target, cl_program program, cl_uint num_devices,
                                       const cl_device_id* device_list, const char* options);
/* input_headers and header_include_names are parallel arrays: entry i of the names is the text the
   source uses in its #include for header program i. */
VORN_API int Vorn_AttachclCompileProgram(QVProgram* target, cl_program program, cl_uint num_devices,
                                         const cl_device_id* device_list, const char* options,
                                         cl_uint num_input_headers, const cl_program* input_headers,
                                         const char** header_include_names);
/* Linking yields a new program, unlike building and compiling, which change the one they are
   given. Hence the context at the front and the resulting program at the end. */
VORN_API int Vorn_AttachclLinkProgram(QVProgram* target, cl_context context, cl_uint num_devices,
                                      const cl_device_id* device_list, const char* options,
                                      cl_uint num_input_programs, const cl_program* input_programs,
                                      cl_program program);
VORN_API int Vorn_AttachclUnloadCompiler(QVProgram* target);
VORN_API int Vorn_AttachclUnloadPlatformCompiler(QVProgram* target, cl_platform_id platform);
VORN_API int Vorn_AttachclCreateKernel(QVProgram* target, cl_program program,
                                       const char* kernel_name, cl_kernel kernel);
/* The returned kernel count is not a parameter, so num_kernels has to match the entries the driver
   really filled in kernels. */
VORN_API int Vorn_AttachclCreateKernelsInProgram(QVProgram* target, cl_program program,
                                                 cl_uint num_kernels, cl_kernel* kernels);
VORN_API int Vorn_AttachclRetainKernel(QVProgram* target, cl_kernel kernel);
VORN_API int Vorn_AttachclReleaseKernel(QVProgram* target, cl_kernel kernel);
/* arg_value points to the value, so a buffer argument is passed as sizeof(cl_mem) and the address
   of the cl_mem variable, not the cl_mem itself. A NULL arg_value with arg_size 1024 reserves 1024
   bytes of local memory per work-group. */
VORN_API int Vorn_AttachclSetKernelArg(QVProgram* target, cl_kernel kernel, cl_uint arg_index,
                                       size_t arg_size, const void* arg_value);
/* Here arg_value is the SVM address itself, not the address of a variable holding it. It may lie
   inside an allocation, such as its base plus 256. */
VORN_API int Vorn_AttachclSetKernelArgSVMPointer(QVProgram* target, cl_kernel kernel,
                                                 cl_uint arg_index, const void* arg_value);
/* param_value_size is in bytes, not entries: three pointers for CL_KERNEL_EXEC_INFO_SVM_PTRS take
   24 bytes on a 64-bit platform. That list names SVM memory a kernel reaches only through other
   pointers, which its arguments do not reveal. */
VORN_API int Vorn_AttachclSetKernelExecInfo(QVProgram* target, cl_kernel kernel,
                                            cl_kernel_exec_info param_name, size_t param_value_size,
                                            const void* param_value);
VORN_API int Vorn_AttachclRetainEvent(QVProgram* target, cl_event event);
VORN_API int Vorn_AttachclReleaseEvent(QVProgram* target, cl_event event);
/* This blocks the host thread. Each event listed should be one that an earlier recorded command
   was given as its event; a command recorded with a NULL event leaves nothing for a later wait to
   name. */
VORN_API int Vorn_AttachclWaitForEvents(QVProgram* target, cl_uint num_events,
                                        const cl_event* event_list);
VORN_API int Vorn_AttachclCreateUserEvent(QVProgram* target, cl_context context, cl_event event);
/* Commands waiting on a user event stay queued until this sets CL_COMPLETE or a negative error
   code, and OpenCL accepts it once per event. Record it ahead of any blocking call that depends on
   the event, or that call never returns. */
VORN_API int Vorn_AttachclSetUserEventStatus(QVProgram* target, cl_event event,
                                             cl_int execution_status);
/* A flush only submits the queued work, while a finish also waits for it. Control bit 2 of
   Vorn_SetControl removes that difference by making flushes wait. */
VORN_API int Vorn_AttachclFlush(QVProgram* target, cl_command_queue command_queue);
VORN_API int Vorn_AttachclFinish(QVProgram* target, cl_command_queue command_queue);
/* event is the cl_event value, whereas the OpenCL call takes the address of one; this holds for
   the other enqueue functions too. After a non-blocking read the bytes at ptr are valid only once
   the event completes. For a replay to deliver the result elsewhere, ptr's memory is attached as
   an output tensor beforehand. */
VORN_API int Vorn_AttachclEnqueueReadBuffer(QVProgram* target, cl_command_queue command_queue,
                                            cl_mem buffer, cl_bool blocking_read, size_t offset,
                                            size_t size, void* ptr, cl_uint num_events_in_wait_list,
                                            const cl_event* event_wait_list, cl_event event);
/* region is {bytes per row, rows, slices}, and an origin selects byte z * slice pitch + y * row
   pitch + x. A buffer_origin of {16, 2, 0} with a row pitch of 256 starts at byte 528. */
VORN_API int Vorn_AttachclEnqueueReadBufferRect(QVProgram* target, cl_command_queue command_queue,
                                                cl_mem buffer, cl_bool blocking_read,
                                                const size_t* buffer_origin,
                                                const size_t* host_origin, const size_t* region,
                                                size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                                size_t host_row_pitch, size_t host_slice_pitch,
                                                void* ptr, cl_uint num_events_in_wait_list,
                                                const cl_event* event_wait_list, cl_event event);
/* With a non-blocking write the source must stay unchanged until the command completes, since
   OpenCL may read it at any time before then. */
VORN_API int Vorn_AttachclEnqueueWriteBuffer(QVProgram* target, cl_command_queue command_queue,
                                             cl_mem buffer, cl_bool blocking_write, size_t offset,
                                             size_t size, const void* ptr,
                                             cl_uint num_events_in_wait_list,
                                             const cl_event* event_wait_list, cl_event event);
/* The host pair of pitches describes the source here and the buffer pair the destination. Zero
   means packed: for region {64, 4, 1} a zero row pitch becomes 64 and a zero slice pitch 256. */
VORN_API int Vorn_AttachclEnqueueWriteBufferRect(QVProgram* target, cl_command_queue command_queue,
                                                 cl_mem buffer, cl_bool blocking_write,
                                                 const size_t* buffer_origin,
                                                 const size_t* host_origin, const size_t* region,
                                                 size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                                 size_t host_row_pitch, size_t host_slice_pitch,
                                                 const void* ptr, cl_uint num_events_in_wait_list,
                                                 const cl_event* event_wait_list, cl_event event);
/* offset and size must be multiples of pattern_size: a 4-byte pattern with offset 16 and size 64
   is written 16 times, over bytes 16 to 79. */
VORN_API int Vorn_AttachclEnqueueFillBuffer(QVProgram* target, cl_command_queue command_queue,
                                            cl_mem buffer, const void* pattern, size_t pattern_size,
                                            size_t offset, size_t size,
                                            cl_uint num_events_in_wait_list,
                                            const cl_event* event_wait_list, cl_event event);
/* Source and destination may be the same buffer only if the ranges do not overlap. Copying 1024
   bytes from offset 0 to offset 512 is rejected by OpenCL because bytes 512 to 1023 belong to
   both. */
VORN_API int Vorn_AttachclEnqueueCopyBuffer(QVProgram* target, cl_command_queue command_queue,
                                            cl_mem src_buffer, cl_mem dst_buffer, size_t src_offset,
                                            size_t dst_offset, size_t size,
                                            cl_uint num_events_in_wait_list,
                                            const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueCopyBufferRect(QVProgram* target, cl_command_queue command_queue,
                                                cl_mem src_buffer, cl_mem dst_buffer,
                                                const size_t* src_origin, const size_t* dst_origin,
                                                const size_t* region, size_t src_row_pitch,
                                                size_t src_slice_pitch, size_t dst_row_pitch,
                                                size_t dst_slice_pitch,
                                                cl_uint num_events_in_wait_list,
                                                const cl_event* event_wait_list, cl_event event);
/* Unlike the buffer rectangles, origin and region count pixels in all dimensions, while the
   pitches remain in bytes. For a 2D image origin[2] is 0 and region[2] is 1. */
VORN_API int Vorn_AttachclEnqueueReadImage(QVProgram* target, cl_command_queue command_queue,
                                           cl_mem image, cl_bool blocking_read,
                                           const size_t* origin, const size_t* region,
                                           size_t row_pitch, size_t slice_pitch, void* ptr,
                                           cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueWriteImage(QVProgram* target, cl_command_queue command_queue,
                                            cl_mem image, cl_bool blocking_write,
                                            const size_t* origin, const size_t* region,
                                            size_t input_row_pitch, size_t input_slice_pitch,
                                            const void* ptr, cl_uint num_events_in_wait_list,
                                            const cl_event* event_wait_list, cl_event event);
/* fill_color is untyped because its type follows the channel type: four floats, signed or unsigned
   integers, 16 bytes in all, whatever the pixel size. A depth image takes a single float. */
VORN_API int Vorn_AttachclEnqueueFillImage(QVProgram* target, cl_command_queue command_queue,
                                           cl_mem image, const void* fill_color,
                                           const size_t* origin, const size_t* region,
                                           cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event event);
/* No conversion takes place, so both images need the same format. */
VORN_API int Vorn_AttachclEnqueueCopyImage(QVProgram* target, cl_command_queue command_queue,
                                           cl_mem src_image, cl_mem dst_image,
                                           const size_t* src_origin, const size_t* dst_origin,
                                           const size_t* region, cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event event);
/* src_offset is in bytes but dst_origin and region are in pixels. The bytes read follow from the
   region: {640, 480, 1} at 4 bytes per pixel takes 1228800 bytes from src_offset on. */
VORN_API int Vorn_AttachclEnqueueCopyBufferToImage(QVProgram* target,
                                                   cl_command_queue command_queue,
                                                   cl_mem src_buffer, cl_mem dst_image,
                                                   size_t src_offset, const size_t* dst_origin,
                                                   const size_t* region,
                                                   cl_uint num_events_in_wait_list,
                                                   const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueCopyImageToBuffer(QVProgram* target,
                                                   cl_command_queue command_queue, cl_mem src_image,
                                                   cl_mem dst_buffer, const size_t* src_origin,
                                                   const size_t* region, size_t dst_offset,
                                                   cl_uint num_events_in_wait_list,
                                                   const cl_event* event_wait_list, cl_event event);
/* mapped_pointer is the call's return value and already includes offset: it addresses byte offset
   of the buffer, not its start. The matching unmap has to be given the same pointer. */
VORN_API int Vorn_AttachclEnqueueMapBuffer(QVProgram* target, cl_command_queue command_queue,
                                           cl_mem buffer, cl_bool blocking_map,
                                           cl_map_flags map_flags, size_t offset, size_t size,
                                           cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event event,
                                           void* mapped_pointer);
/* The two pitches are outputs of the OpenCL call, which takes their addresses; here they are
   passed by value, as the driver wrote them. They describe the mapped memory and may exceed the
   packed row size. */
VORN_API int Vorn_AttachclEnqueueMapImage(QVProgram* target, cl_command_queue command_queue,
                                          cl_mem image, cl_bool blocking_map,
                                          cl_map_flags map_flags, const size_t* origin,
                                          const size_t* region, size_t image_row_pitch,
                                          size_t image_slice_pitch, cl_uint num_events_in_wait_list,
                                          const cl_event* event_wait_list, cl_event event,
                                          void* mapped_pointer);
VORN_API int Vorn_AttachclEnqueueUnmapMemObject(QVProgram* target, cl_command_queue command_queue,
                                                cl_mem memobj, void* mapped_ptr,
                                                cl_uint num_events_in_wait_list,
                                                const cl_event* event_wait_list, cl_event event);
/* A flags value of 0 moves the objects to the queue's device, and CL_MIGRATE_MEM_OBJECT_HOST moves
   them to the host. */
VORN_API int Vorn_AttachclEnqueueMigrateMemObjects(QVProgram* target,
                                                   cl_command_queue command_queue,
                                                   cl_uint num_mem_objects,
                                                   const cl_mem* mem_objects,
                                                   cl_mem_migration_flags flags,
                                                   cl_uint num_events_in_wait_list,
                                                   const cl_event* event_wait_list, cl_event event);
/* The three arrays hold work_dim entries each. A NULL offset means zeros and a NULL local size
   lets the driver choose. Global {1024, 768} with local {16, 16} makes 64 * 48 = 3072 work-groups.
   The launch uses the argument values set at that moment, so the argument commands must be
   recorded before it. */
VORN_API int Vorn_AttachclEnqueueNDRangeKernel(QVProgram* target, cl_command_queue command_queue,
                                               cl_kernel kernel, cl_uint work_dim,
                                               const size_t* global_work_offset,
                                               const size_t* global_work_size,
                                               const size_t* local_work_size,
                                               cl_uint num_events_in_wait_list,
                                               const cl_event* event_wait_list, cl_event event);
/* Equivalent to a one-dimensional launch with global and local size 1, hence no size parameters. */
VORN_API int Vorn_AttachclEnqueueTask(QVProgram* target, cl_command_queue command_queue,
                                      cl_kernel kernel, cl_uint num_events_in_wait_list,
                                      const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueMarker(QVProgram* target, cl_command_queue command_queue,
                                        cl_event event);
/* An empty wait list makes the marker wait for all commands queued before it; a non-empty one
   limits it to the listed events. */
VORN_API int Vorn_AttachclEnqueueMarkerWithWaitList(QVProgram* target,
                                                    cl_command_queue command_queue,
                                                    cl_uint num_events_in_wait_list,
                                                    const cl_event* event_wait_list,
                                                    cl_event event);
VORN_API int Vorn_AttachclEnqueueBarrier(QVProgram* target, cl_command_queue command_queue);
VORN_API int Vorn_AttachclEnqueueBarrierWithWaitList(QVProgram* target,
                                                     cl_command_queue command_queue,
                                                     cl_uint num_events_in_wait_list,
                                                     const cl_event* event_wait_list,
                                                     cl_event event);
/* The wait happens in the queue: later commands are held back but the host thread goes on, unlike
   Vorn_AttachclWaitForEvents. */
VORN_API int Vorn_AttachclEnqueueWaitForEvents(QVProgram* target, cl_command_queue command_queue,
                                               cl_uint num_events, const cl_event* event_list);
/* The callback the OpenCL call accepts for freeing the memory is left out; without one, the
   runtime itself frees the num_svm_pointers addresses listed. */
VORN_API int Vorn_AttachclEnqueueSVMFree(QVProgram* target, cl_command_queue command_queue,
                                         cl_uint num_svm_pointers, void** svm_pointers,
                                         cl_uint num_events_in_wait_list,
                                         const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueSVMMemFill(QVProgram* target, cl_command_queue command_queue,
                                            void* svm_ptr, const void* pattern, size_t pattern_size,
                                            size_t size, cl_uint num_events_in_wait_list,
                                            const cl_event* event_wait_list, cl_event event);
/* Either side may be ordinary host memory as well as SVM, but the two ranges must not overlap. */
VORN_API int Vorn_AttachclEnqueueSVMMemcpy(QVProgram* target, cl_command_queue command_queue,
                                           cl_bool blocking_copy, void* dst_ptr,
                                           const void* src_ptr, size_t size,
                                           cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event event);
/* No mapped pointer follows the event, because an SVM region is accessed at svm_ptr itself once
   mapped; the unmap takes that same address. */
VORN_API int Vorn_AttachclEnqueueSVMMap(QVProgram* target, cl_command_queue command_queue,
                                        cl_bool blocking_map, cl_map_flags flags, void* svm_ptr,
                                        size_t size, cl_uint num_events_in_wait_list,
                                        const cl_event* event_wait_list, cl_event event);
VORN_API int Vorn_AttachclEnqueueSVMUnmap(QVProgram* target, cl_command_queue command_queue,
                                          void* svm_ptr, cl_uint num_events_in_wait_list,
                                          const cl_event* event_wait_list, cl_event event);

VORN_EXTERN_C_END

#endif
