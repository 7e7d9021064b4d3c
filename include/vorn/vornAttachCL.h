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
 *
 * VORN_ATTACH_PARAMS_<call> is the parameter list of Vorn_Attach<call>;
 * target is the program to append to. */
#ifndef VORN_VORNATTACHCL_H
#define VORN_VORNATTACHCL_H

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "vorn/QVExport.h"
#include "vorn/QVTypes.h"

VORN_EXTERN_C_BEGIN

#define VORN_ATTACH_PARAMS_clCreateSubDevices \
  (QVProgram* target, cl_device_id in_device, const cl_device_partition_property* properties, cl_uint num_devices, cl_device_id* out_devices)
VORN_API int Vorn_AttachclCreateSubDevices VORN_ATTACH_PARAMS_clCreateSubDevices;
#define VORN_ATTACH_PARAMS_clRetainDevice (QVProgram* target, cl_device_id device)
VORN_API int Vorn_AttachclRetainDevice VORN_ATTACH_PARAMS_clRetainDevice;
#define VORN_ATTACH_PARAMS_clReleaseDevice (QVProgram* target, cl_device_id device)
VORN_API int Vorn_AttachclReleaseDevice VORN_ATTACH_PARAMS_clReleaseDevice;
#define VORN_ATTACH_PARAMS_clCreateContext \
  (QVProgram* target, const cl_context_properties* properties, cl_uint num_devices, const cl_device_id* devices, cl_context context)
VORN_API int Vorn_AttachclCreateContext VORN_ATTACH_PARAMS_clCreateContext;
#define VORN_ATTACH_PARAMS_clCreateContextFromType \
  (QVProgram* target, const cl_context_properties* properties, cl_device_type device_type, cl_context context)
VORN_API int Vorn_AttachclCreateContextFromType VORN_ATTACH_PARAMS_clCreateContextFromType;
#define VORN_ATTACH_PARAMS_clRetainContext (QVProgram* target, cl_context context)
VORN_API int Vorn_AttachclRetainContext VORN_ATTACH_PARAMS_clRetainContext;
#define VORN_ATTACH_PARAMS_clReleaseContext (QVProgram* target, cl_context context)
VORN_API int Vorn_AttachclReleaseContext VORN_ATTACH_PARAMS_clReleaseContext;
#define VORN_ATTACH_PARAMS_clCreateCommandQueue \
  (QVProgram* target, cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_command_queue queue)
VORN_API int Vorn_AttachclCreateCommandQueue VORN_ATTACH_PARAMS_clCreateCommandQueue;
#define VORN_ATTACH_PARAMS_clCreateCommandQueueWithProperties \
  (QVProgram* target, cl_context context, cl_device_id device, const cl_queue_properties* properties, cl_command_queue queue)
VORN_API int Vorn_AttachclCreateCommandQueueWithProperties VORN_ATTACH_PARAMS_clCreateCommandQueueWithProperties;
#define VORN_ATTACH_PARAMS_clRetainCommandQueue (QVProgram* target, cl_command_queue command_queue)
VORN_API int Vorn_AttachclRetainCommandQueue VORN_ATTACH_PARAMS_clRetainCommandQueue;
#define VORN_ATTACH_PARAMS_clReleaseCommandQueue \
  (QVProgram* target, cl_command_queue command_queue)
VORN_API int Vorn_AttachclReleaseCommandQueue VORN_ATTACH_PARAMS_clReleaseCommandQueue;
#define VORN_ATTACH_PARAMS_clSetCommandQueueProperty \
  (QVProgram* target, cl_command_queue command_queue, cl_command_queue_properties properties, cl_bool enable)
VORN_API int Vorn_AttachclSetCommandQueueProperty VORN_ATTACH_PARAMS_clSetCommandQueueProperty;
#define VORN_ATTACH_PARAMS_clCreateBuffer \
  (QVProgram* target, cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_mem buffer)
VORN_API int Vorn_AttachclCreateBuffer VORN_ATTACH_PARAMS_clCreateBuffer;
#define VORN_ATTACH_PARAMS_clCreateSubBuffer \
  (QVProgram* target, cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type, const void* buffer_create_info, cl_mem new_buffer)
VORN_API int Vorn_AttachclCreateSubBuffer VORN_ATTACH_PARAMS_clCreateSubBuffer;
#define VORN_ATTACH_PARAMS_clCreateImage \
  (QVProgram* target, cl_context context, cl_mem_flags flags, const cl_image_format* image_format, const cl_image_desc* image_desc, void* host_ptr, cl_mem image)
VORN_API int Vorn_AttachclCreateImage VORN_ATTACH_PARAMS_clCreateImage;
#define VORN_ATTACH_PARAMS_clCreateImage2D \
  (QVProgram* target, cl_context context, cl_mem_flags flags, const cl_image_format* image_format, size_t image_width, size_t image_height, size_t image_row_pitch, void* host_ptr, cl_mem image)
VORN_API int Vorn_AttachclCreateImage2D VORN_ATTACH_PARAMS_clCreateImage2D;
#define VORN_ATTACH_PARAMS_clCreateImage3D \
  (QVProgram* target, cl_context context, cl_mem_flags flags, const cl_image_format* image_format, size_t image_width, size_t image_height, size_t image_depth, size_t image_row_pitch, size_t image_slice_pitch, void* host_ptr, cl_mem image)
VORN_API int Vorn_AttachclCreateImage3D VORN_ATTACH_PARAMS_clCreateImage3D;
#define VORN_ATTACH_PARAMS_clCreatePipe \
  (QVProgram* target, cl_context context, cl_mem_flags flags, cl_uint pipe_packet_size, cl_uint pipe_max_packets, const cl_pipe_properties* properties, cl_mem pipe)
VORN_API int Vorn_AttachclCreatePipe VORN_ATTACH_PARAMS_clCreatePipe;
#define VORN_ATTACH_PARAMS_clImportMemoryARM \
  (QVProgram* target, cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties, void* memory, size_t size, cl_mem memory_object)
VORN_API int Vorn_AttachclImportMemoryARM VORN_ATTACH_PARAMS_clImportMemoryARM;
#define VORN_ATTACH_PARAMS_clRetainMemObject (QVProgram* target, cl_mem memobj)
VORN_API int Vorn_AttachclRetainMemObject VORN_ATTACH_PARAMS_clRetainMemObject;
#define VORN_ATTACH_PARAMS_clReleaseMemObject (QVProgram* target, cl_mem memobj)
VORN_API int Vorn_AttachclReleaseMemObject VORN_ATTACH_PARAMS_clReleaseMemObject;
#define VORN_ATTACH_PARAMS_clSVMAlloc \
  (QVProgram* target, cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment, void* pointer)
VORN_API int Vorn_AttachclSVMAlloc VORN_ATTACH_PARAMS_clSVMAlloc;
#define VORN_ATTACH_PARAMS_clSVMFree (QVProgram* target, cl_context context, void* svm_pointer)
VORN_API int Vorn_AttachclSVMFree VORN_ATTACH_PARAMS_clSVMFree;
#define VORN_ATTACH_PARAMS_clCreateSampler \
  (QVProgram* target, cl_context context, cl_bool normalized_coords, cl_addressing_mode addressing_mode, cl_filter_mode filter_mode, cl_sampler sampler)
VORN_API int Vorn_AttachclCreateSampler VORN_ATTACH_PARAMS_clCreateSampler;
#define VORN_ATTACH_PARAMS_clCreateSamplerWithProperties \
  (QVProgram* target, cl_context context, const cl_sampler_properties* sampler_properties, cl_sampler sampler)
VORN_API int Vorn_AttachclCreateSamplerWithProperties VORN_ATTACH_PARAMS_clCreateSamplerWithProperties;
#define VORN_ATTACH_PARAMS_clRetainSampler (QVProgram* target, cl_sampler sampler)
VORN_API int Vorn_AttachclRetainSampler VORN_ATTACH_PARAMS_clRetainSampler;
#define VORN_ATTACH_PARAMS_clReleaseSampler (QVProgram* target, cl_sampler sampler)
VORN_API int Vorn_AttachclReleaseSampler VORN_ATTACH_PARAMS_clReleaseSampler;
#define VORN_ATTACH_PARAMS_clCreateProgramWithSource \
  (QVProgram* target, cl_context context, cl_uint count, const char** strings, const size_t* lengths, cl_program program)
VORN_API int Vorn_AttachclCreateProgramWithSource VORN_ATTACH_PARAMS_clCreateProgramWithSource;
#define VORN_ATTACH_PARAMS_clCreateProgramWithBinary \
  (QVProgram* target, cl_context context, cl_uint num_devices, const cl_device_id* device_list, const size_t* lengths, const unsigned char** binaries, cl_program program)
VORN_API int Vorn_AttachclCreateProgramWithBinary VORN_ATTACH_PARAMS_clCreateProgramWithBinary;
#define VORN_ATTACH_PARAMS_clCreateProgramWithBuiltInKernels \
  (QVProgram* target, cl_context context, cl_uint num_devices, const cl_device_id* device_list, const char* kernel_names, cl_program program)
VORN_API int Vorn_AttachclCreateProgramWithBuiltInKernels VORN_ATTACH_PARAMS_clCreateProgramWithBuiltInKernels;
#define VORN_ATTACH_PARAMS_clRetainProgram (QVProgram* target, cl_program program)
VORN_API int Vorn_AttachclRetainProgram VORN_ATTACH_PARAMS_clRetainProgram;
#define VORN_ATTACH_PARAMS_clReleaseProgram (QVProgram* target, cl_program program)
VORN_API int Vorn_AttachclReleaseProgram VORN_ATTACH_PARAMS_clReleaseProgram;
#define VORN_ATTACH_PARAMS_clBuildProgram \
  (QVProgram* target, cl_program program, cl_uint num_devices, const cl_device_id* device_list, const char* options)
VORN_API int Vorn_AttachclBuildProgram VORN_ATTACH_PARAMS_clBuildProgram;
#define VORN_ATTACH_PARAMS_clCompileProgram \
  (QVProgram* target, cl_program program, cl_uint num_devices, const cl_device_id* device_list, const char* options, cl_uint num_input_headers, const cl_program* input_headers, const char** header_include_names)
VORN_API int Vorn_AttachclCompileProgram VORN_ATTACH_PARAMS_clCompileProgram;
#define VORN_ATTACH_PARAMS_clLinkProgram \
  (QVProgram* target, cl_context context, cl_uint num_devices, const cl_device_id* device_list, const char* options, cl_uint num_input_programs, const cl_program* input_programs, cl_program program)
VORN_API int Vorn_AttachclLinkProgram VORN_ATTACH_PARAMS_clLinkProgram;
#define VORN_ATTACH_PARAMS_clUnloadCompiler (QVProgram* target)
VORN_API int Vorn_AttachclUnloadCompiler VORN_ATTACH_PARAMS_clUnloadCompiler;
#define VORN_ATTACH_PARAMS_clUnloadPlatformCompiler (QVProgram* target, cl_platform_id platform)
VORN_API int Vorn_AttachclUnloadPlatformCompiler VORN_ATTACH_PARAMS_clUnloadPlatformCompiler;
#define VORN_ATTACH_PARAMS_clCreateKernel \
  (QVProgram* target, cl_program program, const char* kernel_name, cl_kernel kernel)
VORN_API int Vorn_AttachclCreateKernel VORN_ATTACH_PARAMS_clCreateKernel;
#define VORN_ATTACH_PARAMS_clCreateKernelsInProgram \
  (QVProgram* target, cl_program program, cl_uint num_kernels, cl_kernel* kernels)
VORN_API int Vorn_AttachclCreateKernelsInProgram VORN_ATTACH_PARAMS_clCreateKernelsInProgram;
#define VORN_ATTACH_PARAMS_clRetainKernel (QVProgram* target, cl_kernel kernel)
VORN_API int Vorn_AttachclRetainKernel VORN_ATTACH_PARAMS_clRetainKernel;
#define VORN_ATTACH_PARAMS_clReleaseKernel (QVProgram* target, cl_kernel kernel)
VORN_API int Vorn_AttachclReleaseKernel VORN_ATTACH_PARAMS_clReleaseKernel;
#define VORN_ATTACH_PARAMS_clSetKernelArg \
  (QVProgram* target, cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void* arg_value)
VORN_API int Vorn_AttachclSetKernelArg VORN_ATTACH_PARAMS_clSetKernelArg;
#define VORN_ATTACH_PARAMS_clSetKernelArgSVMPointer \
  (QVProgram* target, cl_kernel kernel, cl_uint arg_index, const void* arg_value)
VORN_API int Vorn_AttachclSetKernelArgSVMPointer VORN_ATTACH_PARAMS_clSetKernelArgSVMPointer;
#define VORN_ATTACH_PARAMS_clSetKernelExecInfo \
  (QVProgram* target, cl_kernel kernel, cl_kernel_exec_info param_name, size_t param_value_size, const void* param_value)
VORN_API int Vorn_AttachclSetKernelExecInfo VORN_ATTACH_PARAMS_clSetKernelExecInfo;
#define VORN_ATTACH_PARAMS_clRetainEvent (QVProgram* target, cl_event event)
VORN_API int Vorn_AttachclRetainEvent VORN_ATTACH_PARAMS_clRetainEvent;
#define VORN_ATTACH_PARAMS_clReleaseEvent (QVProgram* target, cl_event event)
VORN_API int Vorn_AttachclReleaseEvent VORN_ATTACH_PARAMS_clReleaseEvent;
#define VORN_ATTACH_PARAMS_clWaitForEvents \
  (QVProgram* target, cl_uint num_events, const cl_event* event_list)
VORN_API int Vorn_AttachclWaitForEvents VORN_ATTACH_PARAMS_clWaitForEvents;
#define VORN_ATTACH_PARAMS_clCreateUserEvent \
  (QVProgram* target, cl_context context, cl_event event)
VORN_API int Vorn_AttachclCreateUserEvent VORN_ATTACH_PARAMS_clCreateUserEvent;
#define VORN_ATTACH_PARAMS_clSetUserEventStatus \
  (QVProgram* target, cl_event event, cl_int execution_status)
VORN_API int Vorn_AttachclSetUserEventStatus VORN_ATTACH_PARAMS_clSetUserEventStatus;
#define VORN_ATTACH_PARAMS_clFlush (QVProgram* target, cl_command_queue command_queue)
VORN_API int Vorn_AttachclFlush VORN_ATTACH_PARAMS_clFlush;
#define VORN_ATTACH_PARAMS_clFinish (QVProgram* target, cl_command_queue command_queue)
VORN_API int Vorn_AttachclFinish VORN_ATTACH_PARAMS_clFinish;
#define VORN_ATTACH_PARAMS_clEnqueueReadBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size, void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueReadBuffer VORN_ATTACH_PARAMS_clEnqueueReadBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueReadBufferRect \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, const size_t* buffer_origin, const size_t* host_origin, const size_t* region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueReadBufferRect VORN_ATTACH_PARAMS_clEnqueueReadBufferRect;
#define VORN_ATTACH_PARAMS_clEnqueueWriteBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size, const void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueWriteBuffer VORN_ATTACH_PARAMS_clEnqueueWriteBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueWriteBufferRect \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, const size_t* buffer_origin, const size_t* host_origin, const size_t* region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, const void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueWriteBufferRect VORN_ATTACH_PARAMS_clEnqueueWriteBufferRect;
#define VORN_ATTACH_PARAMS_clEnqueueFillBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, const void* pattern, size_t pattern_size, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueFillBuffer VORN_ATTACH_PARAMS_clEnqueueFillBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueCopyBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, size_t src_offset, size_t dst_offset, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueCopyBuffer VORN_ATTACH_PARAMS_clEnqueueCopyBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueCopyBufferRect \
  (QVProgram* target, cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, const size_t* src_origin, const size_t* dst_origin, const size_t* region, size_t src_row_pitch, size_t src_slice_pitch, size_t dst_row_pitch, size_t dst_slice_pitch, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueCopyBufferRect VORN_ATTACH_PARAMS_clEnqueueCopyBufferRect;
#define VORN_ATTACH_PARAMS_clEnqueueReadImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem image, cl_bool blocking_read, const size_t* origin, const size_t* region, size_t row_pitch, size_t slice_pitch, void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueReadImage VORN_ATTACH_PARAMS_clEnqueueReadImage;
#define VORN_ATTACH_PARAMS_clEnqueueWriteImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem image, cl_bool blocking_write, const size_t* origin, const size_t* region, size_t input_row_pitch, size_t input_slice_pitch, const void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueWriteImage VORN_ATTACH_PARAMS_clEnqueueWriteImage;
#define VORN_ATTACH_PARAMS_clEnqueueFillImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem image, const void* fill_color, const size_t* origin, const size_t* region, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueFillImage VORN_ATTACH_PARAMS_clEnqueueFillImage;
#define VORN_ATTACH_PARAMS_clEnqueueCopyImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image, const size_t* src_origin, const size_t* dst_origin, const size_t* region, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueCopyImage VORN_ATTACH_PARAMS_clEnqueueCopyImage;
#define VORN_ATTACH_PARAMS_clEnqueueCopyBufferToImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image, size_t src_offset, const size_t* dst_origin, const size_t* region, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueCopyBufferToImage VORN_ATTACH_PARAMS_clEnqueueCopyBufferToImage;
#define VORN_ATTACH_PARAMS_clEnqueueCopyImageToBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer, const size_t* src_origin, const size_t* region, size_t dst_offset, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueCopyImageToBuffer VORN_ATTACH_PARAMS_clEnqueueCopyImageToBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueMapBuffer \
  (QVProgram* target, cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event, void* mapped_pointer)
VORN_API int Vorn_AttachclEnqueueMapBuffer VORN_ATTACH_PARAMS_clEnqueueMapBuffer;
#define VORN_ATTACH_PARAMS_clEnqueueMapImage \
  (QVProgram* target, cl_command_queue command_queue, cl_mem image, cl_bool blocking_map, cl_map_flags map_flags, const size_t* origin, const size_t* region, size_t image_row_pitch, size_t image_slice_pitch, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event, void* mapped_pointer)
VORN_API int Vorn_AttachclEnqueueMapImage VORN_ATTACH_PARAMS_clEnqueueMapImage;
#define VORN_ATTACH_PARAMS_clEnqueueUnmapMemObject \
  (QVProgram* target, cl_command_queue command_queue, cl_mem memobj, void* mapped_ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueUnmapMemObject VORN_ATTACH_PARAMS_clEnqueueUnmapMemObject;
#define VORN_ATTACH_PARAMS_clEnqueueMigrateMemObjects \
  (QVProgram* target, cl_command_queue command_queue, cl_uint num_mem_objects, const cl_mem* mem_objects, cl_mem_migration_flags flags, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueMigrateMemObjects VORN_ATTACH_PARAMS_clEnqueueMigrateMemObjects;
#define VORN_ATTACH_PARAMS_clEnqueueNDRangeKernel \
  (QVProgram* target, cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim, const size_t* global_work_offset, const size_t* global_work_size, const size_t* local_work_size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueNDRangeKernel VORN_ATTACH_PARAMS_clEnqueueNDRangeKernel;
#define VORN_ATTACH_PARAMS_clEnqueueTask \
  (QVProgram* target, cl_command_queue command_queue, cl_kernel kernel, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueTask VORN_ATTACH_PARAMS_clEnqueueTask;
#define VORN_ATTACH_PARAMS_clEnqueueMarker \
  (QVProgram* target, cl_command_queue command_queue, cl_event event)
VORN_API int Vorn_AttachclEnqueueMarker VORN_ATTACH_PARAMS_clEnqueueMarker;
#define VORN_ATTACH_PARAMS_clEnqueueMarkerWithWaitList \
  (QVProgram* target, cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueMarkerWithWaitList VORN_ATTACH_PARAMS_clEnqueueMarkerWithWaitList;
#define VORN_ATTACH_PARAMS_clEnqueueBarrier (QVProgram* target, cl_command_queue command_queue)
VORN_API int Vorn_AttachclEnqueueBarrier VORN_ATTACH_PARAMS_clEnqueueBarrier;
#define VORN_ATTACH_PARAMS_clEnqueueBarrierWithWaitList \
  (QVProgram* target, cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueBarrierWithWaitList VORN_ATTACH_PARAMS_clEnqueueBarrierWithWaitList;
#define VORN_ATTACH_PARAMS_clEnqueueWaitForEvents \
  (QVProgram* target, cl_command_queue command_queue, cl_uint num_events, const cl_event* event_list)
VORN_API int Vorn_AttachclEnqueueWaitForEvents VORN_ATTACH_PARAMS_clEnqueueWaitForEvents;
#define VORN_ATTACH_PARAMS_clEnqueueSVMFree \
  (QVProgram* target, cl_command_queue command_queue, cl_uint num_svm_pointers, void** svm_pointers, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueSVMFree VORN_ATTACH_PARAMS_clEnqueueSVMFree;
#define VORN_ATTACH_PARAMS_clEnqueueSVMMemFill \
  (QVProgram* target, cl_command_queue command_queue, void* svm_ptr, const void* pattern, size_t pattern_size, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueSVMMemFill VORN_ATTACH_PARAMS_clEnqueueSVMMemFill;
#define VORN_ATTACH_PARAMS_clEnqueueSVMMemcpy \
  (QVProgram* target, cl_command_queue command_queue, cl_bool blocking_copy, void* dst_ptr, const void* src_ptr, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueSVMMemcpy VORN_ATTACH_PARAMS_clEnqueueSVMMemcpy;
#define VORN_ATTACH_PARAMS_clEnqueueSVMMap \
  (QVProgram* target, cl_command_queue command_queue, cl_bool blocking_map, cl_map_flags flags, void* svm_ptr, size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueSVMMap VORN_ATTACH_PARAMS_clEnqueueSVMMap;
#define VORN_ATTACH_PARAMS_clEnqueueSVMUnmap \
  (QVProgram* target, cl_command_queue command_queue, void* svm_ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event event)
VORN_API int Vorn_AttachclEnqueueSVMUnmap VORN_ATTACH_PARAMS_clEnqueueSVMUnmap;

VORN_EXTERN_C_END

#endif
