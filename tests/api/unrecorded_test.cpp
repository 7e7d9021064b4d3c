// Calls that are not recorded, made through the entry points with a program
// pushed: each that a replay would miss leaves a marker that stops the
// replay there; the calls a replay needs nothing of leave nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Bool.h"
#include "ContextTls.h"
#include "Program.h"
#include "UnrecordedCall.h"
#include "cl/CommandTestUtil.h"
#include "cl/OpenCL.h"
#include "vorn/QVCore.h"

namespace {

using vorn_test::CLogCapture;

// The calls of the table that are not recorded and are no queries.
std::set<std::string> UnrecordedCalls() {
  std::set<std::string> calls;
// An entry listed under VORN_CL_CALL expands to nothing here, while a stub or an unrecorded entry
// turns into an insert of its own name, so VORN_CL_STUB(clFoo, ...) would add "clFoo". The test
// compares this set with the calls its rows cover.
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_STUB(name, kind, ret, params, args) calls.insert(#name);
#define VORN_CL_UNRECORDED(name, kind, ret, params, args) calls.insert(#name);
#include "cl/calls.def"
#undef VORN_CL_STUB
#undef VORN_CL_UNRECORDED
  return calls;
}

// The markers of a program's commands, in order.
std::vector<std::string> Markers(QV::CProgram* program) {
  std::vector<std::string> calls;
  // As gives null for commands of other types and they are skipped, so a program holding a bool
  // update, a marker and another bool update yields one name. Duplicates stay in the result, which
  // lets the test notice a call that left two markers.
  for (int i = 0; i < program->GetCommandCount(); ++i)
    if (QV::CCommand* c = program->GetCommand(i))
      if (auto* marker = c->As<QV::CUnrecordedCall>()) calls.push_back(marker->GetCall());
  return calls;
}

// The callbacks are empty because the rows look only at the status of the call that takes them and
// at what it left in the program.
void CL_CALLBACK NativeKernel(void*) {}
void CL_CALLBACK EventCallback(cl_event, cl_int, void*) {}
void CL_CALLBACK DestructorCallback(cl_mem, void*) {}

// Holds the objects the rows work on. They are made once for the whole table, so a row that uses
// up a reference, an allocation or an event must take one that no later row needs, or add a
// reference first.
class Unrecorded : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    cl_int err = CL_SUCCESS;
    // Two buffers give the copy rows a separate source and destination. The transfers in the table
    // touch at most 64 bytes from offset 0, well inside the 1024.
    for (cl_mem* b : {&m_buffer, &m_buffer2}) {
      *b = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 1024, nullptr, &err);
      ASSERT_EQ(CL_SUCCESS, err);
    }
    const cl_image_format format = {CL_RGBA, CL_UNORM_INT8};
    // The zeroing is needed: OpenCL wants both pitches to be 0 when no host pointer is given, and
    // the mip level and sample counts to be 0 as well.
    cl_image_desc desc = {};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = desc.image_height = 8;
    for (cl_mem* image : {&m_image, &m_image2}) {
      *image = QV::clCreateImage(m_context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &err);
      ASSERT_EQ(CL_SUCCESS, err);
    }
    const char* source = "kernel void k(global int* a) { a[0] = 1; }";
    m_program = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(m_program, 1, &m_device, "", nullptr, nullptr));
    m_kernel = QV::clCreateKernel(m_program, "k", &err);
    // Sets the kernel's only argument so that clEnqueueTask can run it. On a device with SVM the
    // clSetKernelArgSVMPointer row runs earlier and replaces the argument with m_svm, so the task
    // then writes there.
    ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(m_kernel, 0, sizeof(m_buffer), &m_buffer));
    // The three programs are in different states on purpose: m_program is built and has a kernel,
    // m_source is left untouched for the clCompileProgram row, and m_compiled is compiled but not
    // linked for the clLinkProgram row. m_program could not stand in for m_source, since OpenCL
    // refuses to compile a program that has kernels attached.
    m_source = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
    m_compiled = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, QV::clCompileProgram(m_compiled, 1, &m_device, "", 0, nullptr, nullptr, nullptr, nullptr));
    m_sampler = QV::clCreateSampler(m_context, CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, &err);
    // The status of a user event can be set only once, so this one is kept for the
    // clSetUserEventStatus row. It stays incomplete until then and must not be put into a wait
    // list before that row.
    m_userEvent = QV::clCreateUserEvent(m_context, &err);
    // The wait makes m_done a completed event, so a row can name it in a wait list or register a
    // callback on it without anything blocking.
    ASSERT_EQ(CL_SUCCESS, QV::clEnqueueMarkerWithWaitList(m_queue, 0, nullptr, &m_done));
    ASSERT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &m_done));
    // The creation is not asserted: if the driver gives no such queue, the out of order rows
    // return an error status and are listed as rejected.
    m_outOfOrder = QV::clCreateCommandQueue(m_context, m_device, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, &err);
    cl_uint units = 0;
    QV::clGetDeviceInfo(m_device, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr);
    // Asking for parts of `units` compute units each gives exactly one part: with 8 units, 8 / 8 =
    // 1 sub-device, so room for one handle is enough. A driver that cannot partition leaves
    // m_subDevice null, and the sub-device rows then report an error.
    const cl_device_partition_property equally[] = {CL_DEVICE_PARTITION_EQUALLY, units, 0};
    if (QV::clCreateSubDevices(m_device, equally, 1, &m_subDevice, nullptr) != CL_SUCCESS) m_subDevice = nullptr;
    if (vorn_test::HasSVM(m_device)) {
      // Two allocations, because the clEnqueueSVMFree row gives m_svm2 away while other rows, some
      // of them later, still use m_svm.
      m_svm = QV::clSVMAlloc(m_context, CL_MEM_READ_WRITE, 1024, 0);
      m_svm2 = QV::clSVMAlloc(m_context, CL_MEM_READ_WRITE, 1024, 0);
    }
  }
  // gtest also runs this after a SetUp that stopped at a failed ASSERT, so each handle is checked
  // before its release. The base class goes last because the objects here were made from its
  // context and device.
  void TearDown() override {
    if (m_svm) QV::clSVMFree(m_context, m_svm);
    if (m_subDevice) QV::clReleaseDevice(m_subDevice);
    if (m_outOfOrder) QV::clReleaseCommandQueue(m_outOfOrder);
    for (cl_event e : {m_done, m_userEvent})
      if (e) QV::clReleaseEvent(e);
    if (m_sampler) QV::clReleaseSampler(m_sampler);
    if (m_kernel) QV::clReleaseKernel(m_kernel);
    for (cl_program p : {m_program, m_source, m_compiled})
      if (p) QV::clReleaseProgram(p);
    for (cl_mem m : {m_buffer, m_buffer2, m_image, m_image2})
      if (m) QV::clReleaseMemObject(m);
    CCLDeviceFixture::TearDown();
  }

  cl_mem m_buffer = nullptr, m_buffer2 = nullptr, m_image = nullptr, m_image2 = nullptr;
  cl_program m_program = nullptr, m_source = nullptr, m_compiled = nullptr;
  cl_kernel m_kernel = nullptr;
  cl_sampler m_sampler = nullptr;
  cl_event m_userEvent = nullptr, m_done = nullptr;
  cl_command_queue m_outOfOrder = nullptr;
  cl_device_id m_subDevice = nullptr;
  void* m_svm = nullptr;
  void* m_svm2 = nullptr;
};

TEST_F(Unrecorded, EachCallLeavesAMarkerThatStopsTheReplayOrNothing) {
  // What each call made lives until the end of the test.
  std::vector<std::function<void()>> cleanUp;
  auto keepMem = [&](cl_mem m) {
    if (m) cleanUp.push_back([m] { QV::clReleaseMemObject(m); });
  };
  // Takes the address of a slot, not the event, because the handle is written only when the call
  // runs. The clean-up reads the slot at the end, and a slot that a failed call left null is
  // skipped.
  auto keepEvent = [&](cl_event* e) {
    cleanUp.push_back([e] {
      if (*e) QV::clReleaseEvent(*e);
    });
    return e;
  };
  cl_event events[8] = {};
  int nextEvent = 0;
  // Hands out a new slot at each use, so no row overwrites the event of another. The array has 8
  // slots, which bounds how many rows may ask for one.
  auto event = [&] { return keepEvent(&events[nextEvent++]); };
  char host[1024] = {};
  const size_t origin[3] = {0, 0, 0};
  // The first value of a buffer region counts bytes and that of an image region counts pixels:
  // {16, 1, 1} is 16 bytes, while {4, 4, 1} of a four-byte format is 4 * 4 * 4 = 64 bytes. Both
  // fit in host.
  const size_t bufferRegion[3] = {16, 1, 1};
  const size_t imageRegion[3] = {4, 4, 1};
  const float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const cl_int pattern = 7;

  // One call to try. `marked` describes the call when it succeeds; a rejected call is expected to
  // leave nothing whatever the flag says. `what` tells apart rows that make the same call under
  // different conditions, such as the barriers.
  struct Row {
    const char* call;
    std::function<cl_int()> make;  // the call's status
    bool marked;                   // whether it leaves a marker
    const char* what = "";
  };
  const Row rows[] = {
      {"clCreateSubDevices",
       [&] {
         cl_uint units = 0;
         QV::clGetDeviceInfo(m_device, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr);
         const cl_device_partition_property equally[] = {CL_DEVICE_PARTITION_EQUALLY, units, 0};
         cl_device_id sub = nullptr;
         cl_int err = clCreateSubDevices(m_device, equally, 1, &sub, nullptr);
         if (sub) cleanUp.push_back([sub] { QV::clReleaseDevice(sub); });
         return err;
       },
       true},
      {"clRetainDevice", [&] { return clRetainDevice(m_device); }, false, "root device"},
      {"clReleaseDevice", [&] { return clReleaseDevice(m_device); }, false, "root device"},
      {"clRetainDevice",
       [&] {
         // An error status in a marked row does not fail the test. It moves the row to the list of
         // rejected calls, so a driver without sub-devices still passes.
         if (!m_subDevice) return CL_INVALID_DEVICE;
         cleanUp.push_back([this] { QV::clReleaseDevice(m_subDevice); });
         return clRetainDevice(m_subDevice);
       },
       true, "sub-device"},
      {"clReleaseDevice",
       [&] {
         // The extra reference pays for the release under test, so m_subDevice stays valid for
         // TearDown. It is taken through QV::, which must leave no marker of its own, or the check
         // for exactly one marker would fail.
         if (!m_subDevice || QV::clRetainDevice(m_subDevice) != CL_SUCCESS) return CL_INVALID_DEVICE;
         return clReleaseDevice(m_subDevice);
       },
       true, "sub-device"},
      {"clCreateContextFromType",
       [&] {
         const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                     reinterpret_cast<cl_context_properties>(m_platform), 0};
         cl_int err = CL_SUCCESS;
         cl_context c = clCreateContextFromType(properties, CL_DEVICE_TYPE_ALL, nullptr, nullptr, &err);
         if (c) cleanUp.push_back([c] { QV::clReleaseContext(c); });
         return err;
       },
       true},
      {"clCreateCommandQueueWithProperties",
       [&] {
         cl_int err = CL_SUCCESS;
         cl_command_queue q = clCreateCommandQueueWithProperties(m_context, m_device, nullptr, &err);
         if (q) cleanUp.push_back([q] { QV::clReleaseCommandQueue(q); });
         return err;
       },
       true},
      // Not made here: the loader calls PoCL's null entry of this call.
      {"clSetCommandQueueProperty", [&] { return CL_INVALID_OPERATION; }, true},
      {"clCreateSubBuffer",
       [&] {
         // The origin of a sub-buffer must meet the device's base address alignment, and 0 meets
         // any alignment.
         const cl_buffer_region region = {0, 256};
         cl_int err = CL_SUCCESS;
         keepMem(clCreateSubBuffer(m_buffer, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &err));
         return err;
       },
       true},
      {"clCreateImage2D",
       [&] {
         const cl_image_format format = {CL_RGBA, CL_UNORM_INT8};
         cl_int err = CL_SUCCESS;
         keepMem(clCreateImage2D(m_context, CL_MEM_READ_WRITE, &format, 8, 8, 0, nullptr, &err));
         return err;
       },
       true},
      {"clCreateImage3D",
       [&] {
         const cl_image_format format = {CL_RGBA, CL_UNORM_INT8};
         cl_int err = CL_SUCCESS;
         keepMem(clCreateImage3D(m_context, CL_MEM_READ_WRITE, &format, 4, 4, 4, 0, 0, nullptr, &err));
         return err;
       },
       true},
      {"clCreatePipe",
       [&] {
         cl_int err = CL_SUCCESS;
         keepMem(clCreatePipe(m_context, CL_MEM_READ_WRITE, 4, 16, nullptr, &err));
         return err;
       },
       true},
      {"clImportMemoryARM",
       [&] {
         cl_int err = CL_SUCCESS;
         keepMem(clImportMemoryARM(m_context, CL_MEM_READ_WRITE, nullptr, host, sizeof(host), &err));
         return err;
       },
       true},
      {"clCreateSampler",
       [&] {
         cl_int err = CL_SUCCESS;
         cl_sampler s = clCreateSampler(m_context, CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, &err);
         if (s) cleanUp.push_back([s] { QV::clReleaseSampler(s); });
         return err;
       },
       true},
      {"clCreateSamplerWithProperties",
       [&] {
         cl_int err = CL_SUCCESS;
         const cl_sampler_properties properties[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_FALSE, 0};
         cl_sampler s = clCreateSamplerWithProperties(m_context, properties, &err);
         if (s) cleanUp.push_back([s] { QV::clReleaseSampler(s); });
         return err;
       },
       true},
      {"clRetainSampler",
       [&] {
         // Gives back the reference that the call below adds; the fixture's own reference is
         // released in TearDown.
         cleanUp.push_back([this] { QV::clReleaseSampler(m_sampler); });
         return clRetainSampler(m_sampler);
       },
       true},
      {"clReleaseSampler",
       [&] {
         // Adds a reference first, so that the release under test does not destroy the sampler
         // that TearDown releases again.
         QV::clRetainSampler(m_sampler);
         return clReleaseSampler(m_sampler);
       },
       true},
      {"clCreateProgramWithBuiltInKernels",
       [&] {
         // One byte is held back from the query so that the text always ends in a zero. The list
         // is separated by semicolons and only its first name is used: "a;b" gives "a".
         char names[1024] = {};
         QV::clGetDeviceInfo(m_device, CL_DEVICE_BUILT_IN_KERNELS, sizeof(names) - 1, names, nullptr);
         std::string first(names, std::strcspn(names, ";"));
         cl_int err = CL_SUCCESS;
         cl_program p = clCreateProgramWithBuiltInKernels(m_context, 1, &m_device, first.c_str(), &err);
         if (p) cleanUp.push_back([p] { QV::clReleaseProgram(p); });
         return err;
       },
       true},
      {"clCompileProgram",
       [&] { return clCompileProgram(m_source, 1, &m_device, "", 0, nullptr, nullptr, nullptr, nullptr); }, true},
      {"clLinkProgram",
       [&] {
         cl_int err = CL_SUCCESS;
         cl_program p = clLinkProgram(m_context, 1, &m_device, "", 1, &m_compiled, nullptr, nullptr, &err);
         if (p) cleanUp.push_back([p] { QV::clReleaseProgram(p); });
         return err;
       },
       true},
      {"clUnloadCompiler", [&] { return clUnloadCompiler(); }, false},
      {"clUnloadPlatformCompiler", [&] { return clUnloadPlatformCompiler(m_platform); }, false},
      {"clSetKernelArgSVMPointer",
       [&] { return m_svm ? clSetKernelArgSVMPointer(m_kernel, 0, m_svm) : CL_INVALID_OPERATION; }, true},
      {"clSetKernelExecInfo",
       [&] {
         // The parameter is an array of pointers, here of length one, so the address of m_svm goes
         // in with the size of one pointer.
         return m_svm ? clSetKernelExecInfo(m_kernel, CL_KERNEL_EXEC_INFO_SVM_PTRS, sizeof(m_svm), &m_svm)
                      : CL_INVALID_OPERATION;
       },
       true},
      {"clCreateUserEvent",
       [&] {
         cl_int err = CL_SUCCESS;
         *event() = clCreateUserEvent(m_context, &err);
         return err;
       },
       true},
      {"clSetUserEventStatus", [&] { return clSetUserEventStatus(m_userEvent, CL_COMPLETE); }, true},
      {"clSetEventCallback", [&] { return clSetEventCallback(m_done, CL_COMPLETE, EventCallback, nullptr); },
       false},
      {"clSetMemObjectDestructorCallback",
       [&] { return clSetMemObjectDestructorCallback(m_buffer, DestructorCallback, nullptr); }, false},
      {"clEnqueueReadBufferRect",
       [&] {
         // With the four pitches 0 the driver derives them from the region, here 16 bytes to a
         // row.
         return clEnqueueReadBufferRect(m_queue, m_buffer, CL_TRUE, origin, origin, bufferRegion, 0, 0, 0, 0, host,
                                        0, nullptr, nullptr);
       },
       true},
      {"clEnqueueWriteBufferRect",
       [&] {
         return clEnqueueWriteBufferRect(m_queue, m_buffer, CL_TRUE, origin, origin, bufferRegion, 0, 0, 0, 0,
                                         host, 0, nullptr, nullptr);
       },
       true},
      {"clEnqueueFillBuffer",
       [&] { return clEnqueueFillBuffer(m_queue, m_buffer, &pattern, sizeof(pattern), 0, 64, 0, nullptr, nullptr); },
       true},
      {"clEnqueueCopyBuffer",
       [&] { return clEnqueueCopyBuffer(m_queue, m_buffer, m_buffer2, 0, 0, 64, 0, nullptr, nullptr); }, true},
      {"clEnqueueCopyBufferRect",
       [&] {
         return clEnqueueCopyBufferRect(m_queue, m_buffer, m_buffer2, origin, origin, bufferRegion, 0, 0, 0, 0, 0,
                                        nullptr, nullptr);
       },
       true},
      {"clEnqueueReadImage",
       [&] {
         return clEnqueueReadImage(m_queue, m_image, CL_TRUE, origin, imageRegion, 0, 0, host, 0, nullptr, nullptr);
       },
       true},
      {"clEnqueueWriteImage",
       [&] {
         return clEnqueueWriteImage(m_queue, m_image, CL_TRUE, origin, imageRegion, 0, 0, host, 0, nullptr,
                                    nullptr);
       },
       true},
      {"clEnqueueFillImage",
       [&] { return clEnqueueFillImage(m_queue, m_image, color, origin, imageRegion, 0, nullptr, nullptr); }, true},
      {"clEnqueueCopyImage",
       [&] {
         return clEnqueueCopyImage(m_queue, m_image, m_image2, origin, origin, imageRegion, 0, nullptr, nullptr);
       },
       true},
      {"clEnqueueCopyImageToBuffer",
       [&] {
         return clEnqueueCopyImageToBuffer(m_queue, m_image, m_buffer, origin, imageRegion, 0, 0, nullptr, nullptr);
       },
       true},
      {"clEnqueueMapImage",
       [&] {
         size_t rowPitch = 0;
         cl_int err = CL_SUCCESS;
         void* mapped = clEnqueueMapImage(m_queue, m_image, CL_TRUE, CL_MAP_READ, origin, imageRegion, &rowPitch,
                                          nullptr, 0, nullptr, nullptr, &err);
         // The mapping is kept through the replay and undone with the other clean-ups. The finish
         // makes sure the unmap is done before TearDown releases the image.
         if (mapped)
           cleanUp.push_back([this, mapped] {
             QV::clEnqueueUnmapMemObject(m_queue, m_image, mapped, 0, nullptr, nullptr);
             QV::clFinish(m_queue);
           });
         return err;
       },
       true},
      {"clEnqueueMigrateMemObjects",
       [&] { return clEnqueueMigrateMemObjects(m_queue, 1, &m_buffer, 0, 0, nullptr, nullptr); }, true},
      {"clEnqueueNativeKernel",
       [&] {
         // The runtime copies the 16 argument bytes when the command is enqueued, and no memory
         // objects are listed among them. Native kernels are optional in OpenCL, so a device may
         // reject this call.
         return clEnqueueNativeKernel(m_queue, NativeKernel, host, 16, 0, nullptr, nullptr, 0, nullptr, nullptr);
       },
       true},
      {"clEnqueueTask", [&] { return clEnqueueTask(m_queue, m_kernel, 0, nullptr, nullptr); }, true},
      {"clEnqueueBarrier", [&] { return clEnqueueBarrier(m_queue); }, false, "in order"},
      {"clEnqueueBarrier",
       [&] { return m_outOfOrder ? clEnqueueBarrier(m_outOfOrder) : CL_INVALID_QUEUE_PROPERTIES; }, true,
       "out of order"},
      {"clEnqueueBarrierWithWaitList", [&] { return clEnqueueBarrierWithWaitList(m_queue, 0, nullptr, nullptr); },
       false, "in order, no event"},
      {"clEnqueueBarrierWithWaitList",
       [&] { return clEnqueueBarrierWithWaitList(m_queue, 1, &m_done, nullptr); }, false,
       "in order, a wait list, no event"},
      {"clEnqueueBarrierWithWaitList",
       [&] { return clEnqueueBarrierWithWaitList(m_queue, 0, nullptr, event()); }, true, "in order, an event"},
      {"clEnqueueBarrierWithWaitList",
       [&] {
         // On this queue a barrier changes the order in which commands may run, so it is marked
         // even without an event. On an in-order queue it changes nothing, and only the row that
         // asks for an event expects a marker.
         return m_outOfOrder ? clEnqueueBarrierWithWaitList(m_outOfOrder, 0, nullptr, nullptr)
                             : CL_INVALID_QUEUE_PROPERTIES;
       },
       true, "out of order"},
      // Not made here: PoCL aborts the process in this call. It is judged as
      // clEnqueueBarrier is.
      {"clEnqueueWaitForEvents", [&] { return CL_INVALID_OPERATION; }, true, "out of order"},
      {"clEnqueueSVMFree",
       [&] {
         if (!m_svm2) return CL_INVALID_OPERATION;
         cl_int err = clEnqueueSVMFree(m_queue, 1, &m_svm2, nullptr, nullptr, 0, nullptr, nullptr);
         // The memory now belongs to the queued free, so the pointer is dropped to keep it from
         // being used again.
         if (err == CL_SUCCESS) m_svm2 = nullptr;
         // Waits until the queued free has run. The status returned is still that of the enqueue.
         QV::clFinish(m_queue);
         return err;
       },
       true},
      {"clEnqueueSVMMemFill",
       [&] {
         // The size must be a multiple of the pattern size: 64 bytes take 16 copies of the
         // four-byte pattern.
         return m_svm ? clEnqueueSVMMemFill(m_queue, m_svm, &pattern, sizeof(pattern), 64, 0, nullptr, nullptr)
                      : CL_INVALID_OPERATION;
       },
       true},
      {"clEnqueueSVMMemcpy",
       [&] {
         return m_svm ? clEnqueueSVMMemcpy(m_queue, CL_TRUE, m_svm, host, 64, 0, nullptr, nullptr)
                      : CL_INVALID_OPERATION;
       },
       true},
  };

  std::set<std::string> covered;
  std::vector<std::string> rejected;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " " + row.what);
    // Noted before the call is made, so a row whose call is rejected, or replaced by a fixed
    // status, counts as covered too.
    covered.insert(row.call);
    // A new program for each row keeps the markers and the replay of one call apart from those of
    // the others.
    QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
    QV::CPointer<QV::CBool> before(new QV::CBool), after(new QV::CBool);
    CLogCapture recording;
    ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(program));
    // The two bool updates enclose the call. Attaching must not run them, since `after` is
    // expected to be false when the replay stops at a marker; only the replay sets them, which
    // shows how far it came.
    program->AttachCommand(new QV::CUpdateBool(before, true));
    const cl_int status = row.make();
    program->AttachCommand(new QV::CUpdateBool(after, true));
    QVProgramStack_Pop();
    const int popLines =
        recording.Count("'" + std::string(row.call) + "' was not recorded: a replay of this program stops there.");
    // Waits for commands that the row left in flight, so the next row finds the shared buffers,
    // images and SVM memory idle.
    QV::clFinish(m_queue);
    if (m_outOfOrder) QV::clFinish(m_outOfOrder);

    // A successful clEnqueueCopyBuffer gives true: one marker, one log line at the pop, and a
    // replay that stops. If the driver rejects it, or for the in-order clEnqueueBarrier, this is
    // false: no marker, no line, and a replay that runs to its end.
    const bool marked = row.marked && status == CL_SUCCESS;
    if (row.marked && status != CL_SUCCESS) rejected.push_back(std::string(row.call) + " " + row.what);
    // Compares the whole list, so a second marker or one with another call's name fails as well as
    // a missing one.
    EXPECT_EQ(marked ? std::vector<std::string>{row.call} : std::vector<std::string>{}, Markers(program));
    EXPECT_EQ(marked ? 1 : 0, popLines);

    CLogCapture replay;
    // The commands before the marker still run, so `before` is true in both cases, while `after`
    // becomes true only when nothing stopped the replay.
    EXPECT_EQ(marked ? QV_STATUS_NOT_RECORDABLE : QV_STATUS_OK, QVProgram_Run(program, QV_PROGRAM_ANY));
    EXPECT_TRUE(before->Get());
    EXPECT_EQ(!marked, after->Get());
    EXPECT_EQ(marked ? 1 : 0,
              replay.Count("'" + std::string(row.call) + "' was not recorded: the program cannot be replayed past it."));
    if (!row.marked) {
      // Without this check a failing neutral call would pass unnoticed, because a call that fails
      // is also expected to leave nothing.
      EXPECT_EQ(CL_SUCCESS, status) << "a replay-neutral call fails on this driver";
    }
  }
  // Runs in reverse, so what was made last goes first. It has to happen here, while the local
  // event slots that some of the clean-ups point to still exist.
  for (auto it = cleanUp.rbegin(); it != cleanUp.rend(); ++it) (*it)();
  // Checks both directions: a call added to the table without a row here fails, and so does a row
  // whose call is not in the table as a stub or unrecorded. Calls with several rows count once,
  // since both sides are sets.
  EXPECT_EQ(UnrecordedCalls(), covered);
  // Printed so that a passing run still shows which markers this driver gave no chance to check.
  if (!rejected.empty()) {
    std::string list;
    for (const std::string& r : rejected) list += "\n  " + r;
    std::cout << "[   NOTE   ] the driver rejects these calls; each left nothing:" << list << std::endl;
  }
}

}  // namespace
