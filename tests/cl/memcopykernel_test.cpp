// Strided copy kernel commands: payloads, and the kernel built and launched
// on PoCL through a replay context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "cl/CLEnqueueMemoryCopy.h"
#include "cl/CLPrepareMemoryCopy.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

// The recorded handles are made-up numbers used as keys. A replay context maps each one to a live
// object, and a key without an entry looks up as null, which the tests of missing objects rely on.
const cl_context kRecContext = Fake<cl_context>(0x2000);
const cl_device_id kRecDevice = Fake<cl_device_id>(0x1000);
const cl_command_queue kRecQueue = Fake<cl_command_queue>(0x3000);
const cl_kernel kRecKernel = Fake<cl_kernel>(0x5000);
const cl_mem kRecDst = Fake<cl_mem>(0x4001);
const cl_mem kRecSrc = Fake<cl_mem>(0x4002);

// One strided copy in bytes: copyLength is the size of a run, and index k of a stride array is the
// step taken for each count in dimension[k]. The initializers below follow this member order, so
// the destination strides come before the source strides.
struct CCopy {
  cl_uint copyLength;
  cl_uint dstStride[4];
  cl_uint srcStride[4];
  cl_uint dimension[4];
};

// The arrays passed to Record belong to the local v, which is gone when this returns. The tests
// run and serialize the command later, so they depend on the command keeping its own values.
CPointer<CCLEnqueueMemoryCopy> MakeCopy(const CCopy& c, cl_uint blocking = 1) {
  CPointer<CCLEnqueueMemoryCopy> command(new CCLEnqueueMemoryCopy);
  CCopy v = c;
  command->Record(kRecQueue, kRecKernel, blocking, kRecDst, kRecSrc, v.copyLength, v.dstStride,
                  v.srcStride, v.dimension);
  return command;
}

// What the kernel computes, on the host.
void ReferenceCopy(std::vector<char>& dst, const std::vector<char>& src, const CCopy& c) {
  // A zero in any dimension copies nothing. There is no bounds check, so the caller must size both
  // vectors for the last run.
  for (cl_uint i2 = 0; i2 < c.dimension[2]; ++i2)
    for (cl_uint i1 = 0; i1 < c.dimension[1]; ++i1)
      for (cl_uint i0 = 0; i0 < c.dimension[0]; ++i0)
        for (cl_uint n = 0; n < c.dimension[3]; ++n) {
          // With dstStride {4, 8, 24, 24}, srcStride {8, 16, 48, 100} and i0=1, i1=2, i2=0, n=1,
          // the source offset is 8 + 32 + 0 + 100 = 140 and the destination offset is 4 + 16 + 0 +
          // 24 = 44.
          size_t s = i0 * c.srcStride[0] + i1 * c.srcStride[1] + i2 * c.srcStride[2] + n * c.srcStride[3];
          size_t d = i0 * c.dstStride[0] + i1 * c.dstStride[1] + i2 * c.dstStride[2] + n * c.dstStride[3];
          std::memcpy(&dst[d], &src[s], c.copyLength);
        }
}

// Compares each command's payload with bytes written by hand, so a change in the order or width of
// a stored field fails here even if saving and loading still agree with each other.
TEST(MemCopyPayload, BytesInStreamOrderAndReload) {
  const cl_device_id devices[] = {kRecDevice, Fake<cl_device_id>(0x1001)};
  CPointer<CCLPrepareMemoryCopy> prepare(new CCLPrepareMemoryCopy);
  prepare->Record(kRecContext, 2, devices, kRecKernel);
  // The count of 3 is stored as given although there is no list. The payload then holds 3 followed
  // by a list length of 0, where the first command holds 2 twice.
  CPointer<CCLPrepareMemoryCopy> noList(new CCLPrepareMemoryCopy);
  noList->Record(kRecContext, 3, nullptr, kRecKernel);
  // Every array element has a different value, so swapped arrays or a wrong element order change
  // the bytes.
  CPointer<CCLEnqueueMemoryCopy> copy = MakeCopy({10, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});

  CBodyWriter copyBytes;
  copyBytes.U64(0x3000).U64(0x5000).I32(1).U64(0x4001).U64(0x4002).I32(10);
  // Writes the three arrays in stream order: 1 to 4 are the destination strides, 5 to 8 the source
  // strides and 9 to 12 the dimensions.
  for (int32_t v = 1; v <= 12; ++v) copyBytes.I32(v);
  // The command pointer is a plain one. The CPointer variables above keep the objects alive while
  // the cases are used.
  struct CCase {
    const char* name;
    CObject* command;
    std::vector<char> payload;
  };
  const CCase cases[] = {
      {"prepare", prepare.Get(), CBodyWriter().U64(0x2000).I32(2).I32(2).U64(0x1000).U64(0x1001).U64(0x5000).Bytes()},
      {"prepare, NULL devices", noList.Get(), CBodyWriter().U64(0x2000).I32(3).I32(0).U64(0x5000).Bytes()},
      {"copy", copy.Get(), copyBytes.Bytes()},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.payload, vorn_test::PayloadBytes(c.command));
    vorn_test::ExpectSameBytesAfterReload(c.command);
    vorn_test::ExpectRoundTrip(c.command);
  }
}

// Searches the log text for single members, so their order and the members not listed are left
// open. The padding spaces inside the quoted names are part of the expected text, numbers are
// logged as strings, and a blocking value of 0 appears as "false".
TEST(MemCopyPayload, LogKeys) {
  CPointer<CCLEnqueueMemoryCopy> copy = MakeCopy({10, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 0);
  CJsonLog json;
  copy->DumpLog(json);
  std::string text = json.Text();
  for (const char* member : {"\"m_bBlocking \" : \"false\"", "\"m_copyLength\" : \"10\"",
                             "\"m_dimension \" : \n[\n\"9\",\n\"10\",\n\"11\",\n\"12\"\n]",
                             "\"m_srcMem    \" : \"0x4002\"", "\"m_kernel    \" : \"0x5000\""})
    EXPECT_NE(std::string::npos, text.find(member)) << member;

  const cl_device_id devices[] = {kRecDevice};
  CPointer<CCLPrepareMemoryCopy> prepare(new CCLPrepareMemoryCopy);
  prepare->Record(kRecContext, 1, devices, kRecKernel);
  CJsonLog json2;
  prepare->DumpLog(json2);
  text = json2.Text();
  for (const char* member : {"\"m_context    \" : \"0x2000\"", "\"m_num_devices\" : \"1\"",
                             "\"m_devices    \" : \n[\n\"0x1000\"\n]", "\"m_kernel     \" : \"0x5000\""})
    EXPECT_NE(std::string::npos, text.find(member)) << member;
}

// Runs the commands against live OpenCL objects. SetUp publishes the context, device and queue
// under their recorded keys; the kernel appears only after Prepare, and each test publishes the
// buffers it needs, so leaving a step out produces the missing-object cases.
class MemCopyOnDevice : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    // The base class goes first because the live handles published below are its members.
    CCLDeviceFixture::SetUp();
    QVResMap_Set(&m_kReplay, kRecContext, m_context);
    QVResMap_Set(&m_kReplay, kRecDevice, m_device);
    QVResMap_Set(&m_kReplay, kRecQueue, m_queue);
  }
  void TearDown() override {
    // Buffers made by Buffer are released from this list, not through the replay map, so
    // publishing another buffer under the same key does not lose the earlier one.
    for (cl_mem m : m_kBuffers) QV::clReleaseMemObject(m);
    m_pkPrepare = nullptr;
    m_kReplay.ReleaseOwned();  // the built kernel, before the context goes
    CCLDeviceFixture::TearDown();
  }
  // Builds the copy kernel and publishes it under kRecKernel.
  void Prepare() {
    // The command stays in a member so that tests can run it again, on this replay or another. A
    // failed ASSERT here leaves only this helper, not the calling test.
    m_pkPrepare = new CCLPrepareMemoryCopy;
    m_pkPrepare->Record(kRecContext, 1, &kRecDevice, kRecKernel);
    ASSERT_EQ(QV_STATUS_OK, m_pkPrepare->Run(QV_PROGRAM_ANY, &m_kReplay));
  }
  // CL_MEM_COPY_HOST_PTR copies the bytes at creation, so the caller may change its vector
  // afterwards without affecting the buffer. TearDown releases the result, so callers must not.
  cl_mem Buffer(const std::vector<char>& bytes) {
    cl_int err = CL_SUCCESS;
    cl_mem m = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes.size(),
                                  const_cast<char*>(bytes.data()), &err);
    EXPECT_EQ(CL_SUCCESS, err);
    m_kBuffers.push_back(m);
    return m;
  }
  // The read is blocking, so the bytes are complete on return. A failed read is reported but does
  // not stop the test.
  std::vector<char> Read(cl_mem m, size_t size) {
    std::vector<char> out(size);
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, m, CL_TRUE, 0, size, out.data(), 0, nullptr, nullptr));
    return out;
  }

  CContextLocal m_kReplay;
  CPointer<CCLPrepareMemoryCopy> m_pkPrepare;
  std::vector<cl_mem> m_kBuffers;
};

TEST_F(MemCopyOnDevice, PrepareBuildsOncePerReplayWithTheVectorWidth) {
  // The capture starts before the first build, so the message count further down covers both runs.
  CLogCapture capture;
  Prepare();
  cl_kernel built = QVResMap_Get(&m_kReplay, kRecKernel);
  ASSERT_NE(nullptr, built);
  char name[64] = {};
  // The zeroed array and the size reduced by one keep the name terminated whatever the query
  // writes.
  QV::clGetKernelInfo(built, CL_KERNEL_FUNCTION_NAME, sizeof(name) - 1, name, nullptr);
  EXPECT_STREQ("memory_stride_copy", name);
  cl_program program = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clGetKernelInfo(built, CL_KERNEL_PROGRAM, sizeof(program), &program, nullptr));
  char options[64] = {};
  ASSERT_EQ(CL_SUCCESS, QV::clGetProgramBuildInfo(program, m_device, CL_PROGRAM_BUILD_OPTIONS,
                                                  sizeof(options) - 1, options, nullptr));
  EXPECT_STREQ("-DVEC_SIZE=4", options);

  // A second run in the same replay builds nothing and keeps the kernel.
  EXPECT_EQ(QV_STATUS_OK, m_pkPrepare->Run(QV_PROGRAM_ANY, &m_kReplay));
  // The same handle together with a single build message shows that the second run reused the
  // kernel; either check alone would prove less.
  EXPECT_EQ(built, QVResMap_Get(&m_kReplay, kRecKernel));
  EXPECT_EQ(1, capture.Count("CCLPrepareMemoryCopy: clBuildProgram compile options(-DVEC_SIZE=4)"));
  EXPECT_EQ(0, capture.Errors());

  // The replay holds the only reference to its kernel (the program goes with
  // it) and gives it back when it goes.
  cl_uint references = 0;
  QV::clGetKernelInfo(built, CL_KERNEL_REFERENCE_COUNT, sizeof(references), &references, nullptr);
  EXPECT_EQ(1u, references);
  // The test takes a reference of its own so the handle can still be queried after the replay lets
  // go. The count goes from 1 to 2 and back to 1, and the release at the end drops the last one.
  ASSERT_EQ(CL_SUCCESS, QV::clRetainKernel(built));
  m_kReplay.ReleaseOwned();
  QV::clGetKernelInfo(built, CL_KERNEL_REFERENCE_COUNT, sizeof(references), &references, nullptr);
  EXPECT_EQ(1u, references);
  QV::clReleaseKernel(built);
}

// The kernel of one live context is never handed to another: a replay
// without the live context gets none, one with another gets its own.
TEST_F(MemCopyOnDevice, PrepareBuildsInTheLiveContextOfEachReplay) {
  // One command object runs against three replays, so a kernel remembered in the command instead
  // of the replay would show up here.
  Prepare();
  cl_kernel first = QVResMap_Get(&m_kReplay, kRecKernel);
  {
    CContextLocal empty;
    CLogCapture capture;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, m_pkPrepare->Run(QV_PROGRAM_ANY, &empty));
    EXPECT_EQ(1, capture.Count("CCLPrepareMemoryCopy: context is null"));
    EXPECT_EQ(nullptr, QVResMap_Get(&empty, kRecKernel));
  }
  cl_int err = CL_SUCCESS;
  // The second context uses the same device, so only the context differs between the two builds.
  cl_context otherContext = QV::clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
  cl_command_queue otherQueue = QV::clCreateCommandQueue(otherContext, m_device, 0, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  std::vector<char> src(64), dst(64, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(i + 3);
  cl_mem srcMem = QV::clCreateBuffer(otherContext, CL_MEM_COPY_HOST_PTR, src.size(), src.data(), &err);
  cl_mem dstMem = QV::clCreateBuffer(otherContext, CL_MEM_COPY_HOST_PTR, dst.size(), dst.data(), &err);
  ASSERT_EQ(CL_SUCCESS, err);
  {
    // The inner scope ends this replay, and with it the kernel it owns, before the buffers, queue
    // and context are released below.
    CContextLocal other;
    QVResMap_Set(&other, kRecContext, otherContext);
    QVResMap_Set(&other, kRecDevice, m_device);
    QVResMap_Set(&other, kRecQueue, otherQueue);
    QVResMap_Set(&other, kRecSrc, srcMem);
    QVResMap_Set(&other, kRecDst, dstMem);
    ASSERT_EQ(QV_STATUS_OK, m_pkPrepare->Run(QV_PROGRAM_ANY, &other));
    cl_kernel second = QVResMap_Get(&other, kRecKernel);
    ASSERT_NE(nullptr, second);
    // The first kernel is still held by the fixture's replay, so two different handles really mean
    // two live kernels.
    EXPECT_NE(first, second);
    cl_context owner = nullptr;
    QV::clGetKernelInfo(second, CL_KERNEL_CONTEXT, sizeof(owner), &owner, nullptr);
    EXPECT_EQ(otherContext, owner);
    EXPECT_EQ(first, QVResMap_Get(&m_kReplay, kRecKernel));
    // Four runs of 4 bytes at offsets 0, 4, 8 and 12 copy the first 16 bytes; the other 48 must
    // stay zero.
    const CCopy copy{4, {4, 16, 16, 16}, {4, 16, 16, 16}, {4, 1, 1, 1}};
    EXPECT_EQ(QV_STATUS_OK, MakeCopy(copy)->Run(QV_PROGRAM_ANY, &other));
    std::vector<char> expected(64, 0);
    ReferenceCopy(expected, src, copy);
    std::vector<char> out(64);
    QV::clEnqueueReadBuffer(otherQueue, dstMem, CL_TRUE, 0, out.size(), out.data(), 0, nullptr, nullptr);
    EXPECT_EQ(expected, out);
  }
  QV::clReleaseMemObject(srcMem);
  QV::clReleaseMemObject(dstMem);
  QV::clReleaseCommandQueue(otherQueue);
  QV::clReleaseContext(otherContext);
}

TEST_F(MemCopyOnDevice, PrepareWithoutDevicesBuildsForTheContext) {
  CPointer<CCLPrepareMemoryCopy> prepare(new CCLPrepareMemoryCopy);
  // With a count of 0 there is no device to look up, so the null list is accepted. The next test
  // shows that a null list with a count of 2 fails.
  prepare->Record(kRecContext, 0, nullptr, kRecKernel);
  EXPECT_EQ(QV_STATUS_OK, prepare->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_NE(nullptr, QVResMap_Get(&m_kReplay, kRecKernel));
}

TEST_F(MemCopyOnDevice, PrepareMissingContextOrDevice) {
  const cl_device_id one[] = {kRecDevice};
  // The first device is published and the second is not, so the message must name index 1.
  const cl_device_id unknown[] = {kRecDevice, Fake<cl_device_id>(0x1009)};
  struct CCase {
    cl_context context;
    cl_uint count;
    const cl_device_id* devices;
    const char* message;
  };
  const CCase cases[] = {
      {Fake<cl_context>(0x2009), 1, one, "CCLPrepareMemoryCopy: context is null"},
      {kRecContext, 2, unknown, "CCLPrepareMemoryCopy: deviceIDs[1] is null"},
      {kRecContext, 3, one, "CCLPrepareMemoryCopy: deviceIDs[0] is null"},  // NULL list recorded
      {kRecContext, 2, nullptr, "CCLPrepareMemoryCopy: deviceIDs[0] is null"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.message);
    CPointer<CCLPrepareMemoryCopy> prepare(new CCLPrepareMemoryCopy);
    // A count beyond the recorded devices is not read past.
    prepare->Record(c.context, c.count, c.count == 3 ? nullptr : c.devices, kRecKernel);
    CLogCapture capture;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, prepare->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, capture.Count(c.message));
  }
  // None of the failed runs may leave a kernel under the recorded key.
  EXPECT_EQ(nullptr, QVResMap_Get(&m_kReplay, kRecKernel));
}

// The lengths follow the vector width of 4: 10 is two vectors plus 2 bytes, 3 is less than one
// vector, 0 must leave the destination as it was, and 4 is exactly one vector.
TEST_F(MemCopyOnDevice, CopiesStridedBlocks) {
  // Elements of 10 bytes (two vectors and two bytes), 3 bytes, 0 bytes, and a
  // {C, W, H, N} = {2, 3, 1, 2} block with gaps between the runs.
  const CCopy cases[] = {
      {10, {10, 20, 60, 60}, {12, 24, 72, 72}, {2, 3, 1, 1}},
      {3, {3, 6, 6, 6}, {5, 10, 10, 10}, {2, 1, 1, 1}},
      {0, {4, 8, 8, 8}, {4, 8, 8, 8}, {2, 1, 1, 1}},
      {4, {4, 8, 24, 24}, {8, 16, 48, 100}, {2, 3, 1, 2}},
  };
  Prepare();
  std::vector<char> src(256);
  // Since 7 is odd, the 256 values modulo 256 are all different, so a byte read from a wrong
  // source offset cannot match by chance.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(i * 7 + 1);
  QVResMap_Set(&m_kReplay, kRecSrc, Buffer(src));
  for (const CCopy& c : cases) {
    SCOPED_TRACE(c.copyLength);
    // The fill is both the buffer's starting content and the base of the expected result, so a
    // write outside the copied runs is caught as well.
    std::vector<char> expected(256, '\xee');
    QVResMap_Set(&m_kReplay, kRecDst, Buffer(expected));
    ASSERT_EQ(QV_STATUS_OK, MakeCopy(c)->Run(QV_PROGRAM_ANY, &m_kReplay));
    // This must come after the buffer is created, or the buffer would already hold the expected
    // result before the kernel ran.
    ReferenceCopy(expected, src, c);
    EXPECT_EQ(expected, Read(QVResMap_Get(&m_kReplay, kRecDst), expected.size()));
  }

  // Not blocking: the copy is done once the queue finishes.
  std::vector<char> expected(256, '\0');
  QVResMap_Set(&m_kReplay, kRecDst, Buffer(expected));
  ASSERT_EQ(QV_STATUS_OK, MakeCopy(cases[3], 0)->Run(QV_PROGRAM_ANY, &m_kReplay));
  // Without this wait, the kernel launched by the non-blocking command might still be pending when
  // its result is checked.
  ASSERT_EQ(CL_SUCCESS, QV::clFinish(m_queue));
  ReferenceCopy(expected, src, cases[3]);
  EXPECT_EQ(expected, Read(QVResMap_Get(&m_kReplay, kRecDst), expected.size()));
}

// A missing buffer is treated more mildly than a missing kernel or queue: the run returns
// QV_STATUS_OK, logs the two handles without an error, and leaves the destination unchanged. Only
// the source is unpublished here.
TEST_F(MemCopyOnDevice, MissingBufferSkipsTheCopy) {
  Prepare();
  std::vector<char> dst(64, '\x11');
  QVResMap_Set(&m_kReplay, kRecDst, Buffer(dst));
  CLogCapture capture;
  EXPECT_EQ(QV_STATUS_OK, MakeCopy({4, {4, 4, 4, 4}, {4, 4, 4, 4}, {4, 1, 1, 1}})->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, capture.Count(Format("CCLEnqueueMemoryCopy: dstMem(%p) or srcMem(%p) is null",
                                    static_cast<void*>(QVResMap_Get(&m_kReplay, kRecDst)), nullptr)));
  EXPECT_EQ(0, capture.Errors());
  EXPECT_EQ(dst, Read(QVResMap_Get(&m_kReplay, kRecDst), dst.size()));
}

// No buffers are published in either half, yet the status is QV_STATUS_NO_LIVE_OBJECT, so the
// kernel and queue checks must take precedence over the skip for missing buffers.
TEST_F(MemCopyOnDevice, MissingQueueOrKernel) {
  CPointer<CCLEnqueueMemoryCopy> copy = MakeCopy({4, {4, 4, 4, 4}, {4, 4, 4, 4}, {1, 1, 1, 1}});
  {
    CLogCapture capture;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, copy->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, capture.Count("CCLEnqueueMemoryCopy: kernel is null"));
  }
  Prepare();
  CContextLocal noQueue;
  // This replay gets the built kernel but no queue, which leaves the queue as the object reported.
  QVResMap_Set(&noQueue, kRecKernel, QVResMap_Get(&m_kReplay, kRecKernel));
  CLogCapture capture;
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, copy->Run(QV_PROGRAM_ANY, &noQueue));
  EXPECT_EQ(1, capture.Count("CCLEnqueueMemoryCopy: commandQueue is null"));
}

TEST_F(MemCopyOnDevice, FailedArgumentOrLaunchIsStatus24) {
  std::vector<char> bytes(64, 1);
  cl_mem dst = Buffer(bytes), src = Buffer(bytes);
  QVResMap_Set(&m_kReplay, kRecDst, dst);
  QVResMap_Set(&m_kReplay, kRecSrc, src);

  // A kernel whose third parameter is 8 bytes wide rejects the copy length.
  const char* source = "kernel void other(global char* a, global const char* b, ulong c) {}";
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(program, 1, &m_device, nullptr, nullptr, nullptr));
  cl_kernel other = QV::clCreateKernel(program, "other", &err);
  ASSERT_EQ(CL_SUCCESS, err);
  CContextLocal wrong;
  // Copies the handles of the fixture's entries into a separate map, so replacing the kernel there
  // leaves the fixture's replay untouched.
  for (auto entry : m_kReplay.GetResMap().GetMap())
    wrong.GetResMap().Set(entry.first, entry.second.handle);
  QVResMap_Set(&wrong, kRecKernel, other);
  {
    CLogCapture capture;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, MakeCopy({10, {}, {}, {1, 1, 1, 1}})->Run(QV_PROGRAM_ANY, &wrong));
    EXPECT_EQ(1, capture.Count(Format("CCLEnqueueMemoryCopy: clSetKernelArg (idx 2, m_copyLength 10) is fail(%d)",
                                      CL_INVALID_ARG_SIZE)));
  }
  QV::clReleaseKernel(other);
  QV::clReleaseProgram(program);

  // A queue of another context cannot launch the kernel.
  Prepare();
  cl_context otherContext = QV::clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
  cl_command_queue otherQueue = QV::clCreateCommandQueue(otherContext, m_device, 0, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // Only the queue is replaced; the kernel and buffers still belong to the fixture's context,
  // which creates the mismatch.
  QVResMap_Set(&m_kReplay, kRecQueue, otherQueue);
  {
    // The probe has no arguments, so apart from the context mismatch there is little for the
    // platform to refuse. It shows whether this platform makes that check at all before the
    // command is tested for it.
    const char* empty = "kernel void probe() {}";
    cl_program probeProgram = QV::clCreateProgramWithSource(m_context, 1, &empty, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(probeProgram, 1, &m_device, nullptr, nullptr, nullptr));
    cl_kernel probe = QV::clCreateKernel(probeProgram, "probe", &err);
    const size_t one = 1;
    cl_int launched = QV::clEnqueueNDRangeKernel(otherQueue, probe, 1, nullptr, &one, nullptr, 0, nullptr, nullptr);
    QV::clFinish(otherQueue);
    QV::clReleaseKernel(probe);
    QV::clReleaseProgram(probeProgram);
    // When the platform accepts the launch, cleanup happens here because the macro below must then
    // end the test; going on would use and release the other queue and context a second time. The
    // fixture's queue is published again first.
    if (launched == CL_SUCCESS) {
      QVResMap_Set(&m_kReplay, kRecQueue, m_queue);
      QV::clReleaseCommandQueue(otherQueue);
      QV::clReleaseContext(otherContext);
    }
    VORN_REQUIRE_REJECTION(launched, "a kernel launched on a queue of another context");
  }
  {
    CLogCapture capture;
    // The zero strides are harmless with every dimension at 1: a single 4-byte run at offset 0.
    // All arguments are valid, so the failure comes from the launch itself.
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, MakeCopy({4, {}, {}, {1, 1, 1, 1}})->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, capture.Count(Format("CCLEnqueueMemoryCopy: clEnqueueNDRangeKernel is fail(%d)",
                                      CL_INVALID_CONTEXT)));
  }
  QV::clReleaseCommandQueue(otherQueue);
  QV::clReleaseContext(otherContext);
}

}  // namespace
