// NDRange kernel command: record a PoCL launch, stream it, replay it in a
// fresh replay context; profiling jobs and the bit-true snapshot check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextGlobal.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "StaticData.h"
#include "cl/CLEnqueueNDRangeKernel.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;

namespace {

// The three arguments are set once in SetUp and stay with the kernel object, so a replay on the
// same kernel reuses them without any argument command.
const char* kSource =
    "kernel void scale(global float* out, global const float* in, float f) {"
    "  size_t i = get_global_id(0); out[i] = in[i] * f; }";
constexpr size_t kN = 16;
// 2.5 times a small whole number is exact in float, so the tests can compare results with ==
// instead of a tolerance.
constexpr float kFactor = 2.5f;

std::string Ptr(const void* p) { return Format("%p", p); }

// Provides a built kernel with its arguments set and m_in holding 1 to 16, so a launch leaves 2.5,
// 5, up to 40 in m_out. Tests launch and record through Launch, then run the command in a
// CContextLocal which Publish fills with the live objects.
class NDRange : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    // Opens the device with a profiling queue instead of going through the base SetUp. The
    // profiled replays need event times, which OpenCL supplies only for queues created with this
    // property.
    Open(CL_QUEUE_PROFILING_ENABLE);
    cl_int err = CL_SUCCESS;
    m_program = QV::clCreateProgramWithSource(m_context, 1, &kSource, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(m_program, 1, &m_device, "", nullptr, nullptr));
    m_kernel = QV::clCreateKernel(m_program, "scale", &err);
    ASSERT_EQ(CL_SUCCESS, err);
    m_out = Buffer(kN);
    m_in = Buffer(kN);
    Write(m_in, Inputs(1.0f));
    ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(m_kernel, 0, sizeof(cl_mem), &m_out));
    ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(m_kernel, 1, sizeof(cl_mem), &m_in));
    ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(m_kernel, 2, sizeof(float), &kFactor));
  }
  void TearDown() override {
    // These switches belong to a process-wide object. A failed assertion can leave a test before
    // it clears them, so they are reset here to keep later tests unaffected.
    CConfig::GetInstance().m_bDebugBitTrue = false;
    CConfig::GetInstance().m_bProfileCL = false;
    // The global context keeps the argument buffers by kernel handle. They are dropped while the
    // handle is still valid, since a later kernel could be given the same address and inherit
    // them.
    CContextGlobal::GetInstance().ClearKernelMemObjects(m_kernel);
    for (cl_mem mem : m_kBuffers) QV::clReleaseMemObject(mem);
    if (m_kernel) QV::clReleaseKernel(m_kernel);
    if (m_program) QV::clReleaseProgram(m_program);
    Close();
  }

  cl_mem Buffer(size_t floats) {
    cl_int err = CL_SUCCESS;
    cl_mem mem = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, floats * sizeof(float), nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    // TearDown releases every buffer in this list, so tests must not release a buffer they got
    // from here.
    m_kBuffers.push_back(mem);
    return mem;
  }
  static std::vector<float> Inputs(float base) {
    std::vector<float> v(kN);
    for (size_t i = 0; i < kN; ++i) v[i] = base + static_cast<float>(i);
    return v;
  }
  // The write is blocking, so values may go away once it returns. A failing ASSERT leaves only
  // this helper; the calling test goes on.
  void Write(cl_mem mem, const std::vector<float>& values) {
    ASSERT_EQ(CL_SUCCESS, QV::clEnqueueWriteBuffer(m_queue, mem, CL_TRUE, 0, values.size() * sizeof(float),
                                                   values.data(), 0, nullptr, nullptr));
  }
  std::vector<float> Read(cl_mem mem, size_t floats = kN) {
    // Replays enqueue without waiting, so the queue is drained before the result is read.
    QV::clFinish(m_queue);
    std::vector<float> v(floats);
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, mem, CL_TRUE, 0, floats * sizeof(float), v.data(),
                                                  0, nullptr, nullptr));
    return v;
  }
  static std::vector<float> Scaled(const std::vector<float>& in) {
    std::vector<float> out(in);
    for (float& f : out) f *= kFactor;
    return out;
  }

  // Launches the kernel over kN items and records the launch; with `debug`
  // the buffer arguments are entered as the argument command does.
  CCLEnqueueNDRangeKernel* Launch(bool debug, bool withEvent = false) {
    // Has to be set before Record, which takes snapshots only while it is on, and is cleared again
    // below so that the replay runs without it unless a test turns it on.
    CConfig::GetInstance().m_bDebugBitTrue = debug;
    if (debug) {
      // The argument positions set the order of the snapshots: output first, input second.
      CContextGlobal::GetInstance().RecordKernelMemObject(m_kernel, 0, m_out);
      CContextGlobal::GetInstance().RecordKernelMemObject(m_kernel, 1, m_in);
    }
    const size_t global = kN;
    cl_event event = nullptr;
    // A real launch comes before Record, so a snapshot of m_out holds the kernel's results and not
    // the earlier contents.
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueNDRangeKernel(m_queue, m_kernel, 1, nullptr, &global, nullptr, 0,
                                                     nullptr, withEvent ? &event : nullptr));
    CCLEnqueueNDRangeKernel* k = new CCLEnqueueNDRangeKernel;
    EXPECT_EQ(QV_STATUS_OK, k->Record(m_queue, m_kernel, 1, nullptr, &global, nullptr, 0, nullptr, event));
    if (event) {
      // The event is finished and released here. After that, m_recEvent serves only as a lookup
      // key and must not be passed to OpenCL.
      QV::clWaitForEvents(1, &event);
      QV::clReleaseEvent(event);
      m_recEvent = event;  // a recorded value only from here on
    }
    CConfig::GetInstance().m_bDebugBitTrue = false;
    // Returns a plain new object; each caller puts it in a CPointer at once.
    return k;
  }
  // Publishes the recorded queue, kernel, program and buffers as themselves.
  void Publish(CContextLocal& ctx, bool program = true, bool out = true) {
    // Adds five entries in full. Without the program, or without the output buffer, there are
    // four; tests compare the map size with these numbers to see whether a run published anything.
    QVResMap_Set(&ctx, m_queue, m_queue);
    QVResMap_Set(&ctx, m_kernel, m_kernel);
    if (program) QVResMap_Set(&ctx, m_program, m_program);
    if (out) QVResMap_Set(&ctx, m_out, m_out);
    QVResMap_Set(&ctx, m_in, m_in);
  }
  // Waits, a bounded number of polls, for the worker to write a line to the profile log.
  static std::string ProfileLine() {
    // The worker writes on its own time, hence the polling until a line break shows that the line
    // is complete. If none comes, the text so far is returned and the caller's search for the line
    // fails, so the test can't hang.
    std::string text;
    for (int i = 0; i < 1000000; ++i) {
      text = CConfig::GetInstance().GetProfileLogText();
      if (text.find('\n') != std::string::npos) break;
      std::this_thread::yield();
    }
    return text;
  }

  cl_program m_program = nullptr;
  cl_kernel m_kernel = nullptr;
  cl_mem m_out = nullptr;
  cl_mem m_in = nullptr;
  cl_event m_recEvent = nullptr;
  std::vector<cl_mem> m_kBuffers;
};

}  // namespace

// The events are made-up values, as Record just stores them. The kernel has to be real, because
// Record asks it for its program, which is not among the arguments.
TEST_F(NDRange, RecordSavesTheCallInStreamOrder) {
  const size_t offset[] = {1, 2}, global[] = {8, 4}, local[] = {2, 1};
  const cl_event wait[] = {reinterpret_cast<cl_event>(0x71), reinterpret_cast<cl_event>(0x72)};
  const cl_event event = reinterpret_cast<cl_event>(0x73);
  CPointer<CCLEnqueueNDRangeKernel> k(new CCLEnqueueNDRangeKernel);
  ASSERT_EQ(QV_STATUS_OK, k->Record(m_queue, m_kernel, 2, offset, global, local, 2, wait, event));
  EXPECT_EQ(m_program, k->GetProgram());
  EXPECT_TRUE(k->GetMemObjectsData().empty());

  // The expected stream, written by hand: queue, program, kernel, work dimension, then three size
  // lists and the wait list, each led by its count, then the event and the number of snapshots.
  // Reordering fields in the command makes saved files unreadable, and this comparison shows it.
  CBodyWriter w;
  w.U64(reinterpret_cast<uint64_t>(m_queue)).U64(reinterpret_cast<uint64_t>(m_program));
  w.U64(reinterpret_cast<uint64_t>(m_kernel)).I32(2);
  for (const size_t* list : {offset, global, local}) w.I32(2).U64(list[0]).U64(list[1]);
  w.I32(2).U64(0x71).U64(0x72).U64(0x73).I32(0);
  EXPECT_EQ(w.Bytes(), vorn_test::PayloadBytes(k));
  // 56 is four 8-byte handles (queue, program, kernel, event) plus six 32-bit values: the
  // dimension, four list counts and the snapshot count. The lists add 2 + 2 + 2 + 2 = 8 values of
  // 8 bytes.
  EXPECT_EQ(k->CCLCommand::GetDiskUsed() + 56 + 8 * 8, k->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(k);

  // NULL arrays save empty lists.
  CPointer<CCLEnqueueNDRangeKernel> bare(new CCLEnqueueNDRangeKernel);
  // A wait count of 2 with a null list has to be saved as 0 events. Only the two global sizes
  // remain, 16 bytes.
  bare->Record(m_queue, m_kernel, 2, nullptr, global, nullptr, 2, nullptr, nullptr);
  EXPECT_EQ(bare->CCLCommand::GetDiskUsed() + 56 + 8 * 2, bare->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(bare);

  CJsonLog json;
  k->DumpLog(json);
  std::string text = json.Text();
  EXPECT_NE(std::string::npos, text.find("\"DiskUsed\" : \"" + std::to_string(k->GetDiskUsed()) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"m_program          \" : \"" + Ptr(m_program) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"m_uiWorkDim        \" : \"2\""));
  EXPECT_NE(std::string::npos, text.find("\"m_kGlobalWorkOffset\" : \n[\n\"1\",\n\"2\"\n]"));
  EXPECT_NE(std::string::npos, text.find("\"m_kLocalWorkSize   \" : \n[\n\"2\",\n\"1\"\n]"));
  EXPECT_NE(std::string::npos, text.find("\"m_kEventWaitList   \" : \n[\n\"" + Ptr(wait[0])));
  EXPECT_NE(std::string::npos, text.find("\"m_event            \" : \"" + Ptr(event) + "\""));

  // A copy carries the name only.
  k->SetName("launch");
  // 56 bytes on top of the base is a command whose lists are all empty, so none were copied.
  CPointer<CCLEnqueueNDRangeKernel> copy(static_cast<CCLEnqueueNDRangeKernel*>(k->CopyConstructTo()));
  EXPECT_EQ("launch", copy->GetName());
  EXPECT_EQ(nullptr, copy->GetProgram());
  EXPECT_EQ(copy->CCLCommand::GetDiskUsed() + 56, copy->GetDiskUsed());
}

TEST_F(NDRange, ThreeDimensionsAndLongWaitListsSaveEveryValue) {
  const size_t offset[] = {1, 2, 3}, global[] = {8, 4, 2}, local[] = {2, 2, 1};
  for (cl_uint events : {4u, 6u}) {  // within and beyond what the command holds inside itself
    SCOPED_TRACE(events);
    std::vector<cl_event> wait;
    // Each handle differs by one, so a lost, repeated or swapped event changes the bytes.
    for (cl_uint i = 0; i < events; ++i) wait.push_back(reinterpret_cast<cl_event>(uintptr_t{0x71} + i));
    CPointer<CCLEnqueueNDRangeKernel> k(new CCLEnqueueNDRangeKernel);
    ASSERT_EQ(QV_STATUS_OK, k->Record(m_queue, m_kernel, 3, offset, global, local, events, wait.data(), nullptr));
    CBodyWriter w;
    w.U64(reinterpret_cast<uint64_t>(m_queue)).U64(reinterpret_cast<uint64_t>(m_program));
    w.U64(reinterpret_cast<uint64_t>(m_kernel)).I32(3);
    for (const size_t* list : {offset, global, local}) w.I32(3).U64(list[0]).U64(list[1]).U64(list[2]);
    w.I32(static_cast<int32_t>(events));
    for (cl_event e : wait) w.U64(reinterpret_cast<uint64_t>(e));
    w.U64(0).I32(0);
    EXPECT_EQ(w.Bytes(), vorn_test::PayloadBytes(k));
    // Three lists of three sizes make 9 values, plus the events: 8 * 13 = 104 bytes for four
    // events and 8 * 15 = 120 for six.
    EXPECT_EQ(k->CCLCommand::GetDiskUsed() + 56 + 8 * (9 + static_cast<int>(events)), k->GetDiskUsed());
    vorn_test::ExpectSameBytesAfterReload(k);
  }
}

// The program lookup fails on a null kernel, but Record still succeeds and saves 0 for the
// program. An unprofiled replay doesn't need it.
TEST_F(NDRange, RecordWithoutAReadableProgramKeepsZero) {
  CPointer<CCLEnqueueNDRangeKernel> k(new CCLEnqueueNDRangeKernel);
  CLogCapture log;
  const size_t global = kN;
  EXPECT_EQ(QV_STATUS_OK, k->Record(m_queue, nullptr, 1, nullptr, &global, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(1, log.Count(Format("CCLEnqueueNDRangeKernel::Record: clGetKernelInfo is fail(%d)", CL_INVALID_KERNEL)));
  EXPECT_EQ(nullptr, k->GetProgram());
}

TEST_F(NDRange, ReplayLaunchesOnTheLiveObjectsAndPublishesTheEvent) {
  CPointer<CCLEnqueueNDRangeKernel> k(Launch(false, true));
  ASSERT_NE(nullptr, m_recEvent);
  auto loaded = vorn_test::ExpectRoundTrip(k);
  ASSERT_EQ(1, loaded->GetObjectCount());
  CCLEnqueueNDRangeKernel* copy = loaded->GetObjectAt(0)->As<CCLEnqueueNDRangeKernel>();
  ASSERT_NE(nullptr, copy);

  // The recorded kernel stands for a second kernel writing into another buffer.
  cl_int err = CL_SUCCESS;
  // The live kernel differs from the recorded one in both output buffer and factor. Finding 3, 6,
  // up to 48 in out therefore proves that the replay used the mapped kernel and not the recorded
  // handle.
  cl_kernel kernel = QV::clCreateKernel(m_program, "scale", &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem out = Buffer(kN);
  const float factor = 3.0f;
  QV::clSetKernelArg(kernel, 0, sizeof(cl_mem), &out);
  QV::clSetKernelArg(kernel, 1, sizeof(cl_mem), &m_in);
  QV::clSetKernelArg(kernel, 2, sizeof(float), &factor);
  // The program is left out on purpose: without profiling, queue and kernel are all a launch has
  // to resolve.
  CContextLocal ctx;
  QVResMap_Set(&ctx, m_queue, m_queue);
  QVResMap_Set(&ctx, m_kernel, kernel);
  EXPECT_EQ(QV_STATUS_OK, copy->Run(QV_PROGRAM_ANY, &ctx));

  std::vector<float> expected = Inputs(1.0f);
  for (float& f : expected) f *= factor;
  EXPECT_EQ(expected, Read(out));
  // The replay makes an event of its own and publishes it under the recorded handle, where later
  // commands can find it.
  cl_event live = QVResMap_Get(&ctx, m_recEvent);
  ASSERT_NE(nullptr, live);
  EXPECT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &live));
  QV::clReleaseKernel(kernel);
}

TEST_F(NDRange, ReplayWaitsForTheLiveEventsOfTheWaitList) {
  const size_t global = kN;
  const cl_event recWait = reinterpret_cast<cl_event>(0x91), recEvent = reinterpret_cast<cl_event>(0x92);
  CPointer<CCLEnqueueNDRangeKernel> k(new CCLEnqueueNDRangeKernel);
  k->Record(m_queue, m_kernel, 1, nullptr, &global, nullptr, 1, &recWait, recEvent);
  cl_int err = CL_SUCCESS;
  // A user event completes only when told to, so the launch can be held back for as long as the
  // test needs.
  cl_event gate = QV::clCreateUserEvent(m_context, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  CContextLocal ctx;
  Publish(ctx);
  QVResMap_Set(&ctx, recWait, gate);
  ASSERT_EQ(QV_STATUS_OK, k->Run(QV_PROGRAM_ANY, &ctx));
  cl_event live = QVResMap_Get(&ctx, recEvent);
  ASSERT_NE(nullptr, live);
  // Starts as CL_COMPLETE, so a failed status query makes the check below fail instead of pass.
  cl_int status = CL_COMPLETE;
  QV::clGetEventInfo(live, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
  EXPECT_NE(CL_COMPLETE, status);  // held back by the gate
  // Must happen before the wait and before Read, which drains the queue; with the gate still
  // closed both would block forever.
  QV::clSetUserEventStatus(gate, CL_COMPLETE);
  EXPECT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &live));
  EXPECT_EQ(Scaled(Inputs(1.0f)), Read(m_out));
  QV::clReleaseEvent(gate);
}

TEST_F(NDRange, RunFailures) {
  CPointer<CCLEnqueueNDRangeKernel> k(Launch(false));
  CPointer<CCLEnqueueNDRangeKernel> noDim(new CCLEnqueueNDRangeKernel);
  // A work dimension of 0 can be recorded, but the driver rejects it, which makes it a simple way
  // to get a failing launch with all objects live.
  noDim->Record(m_queue, m_kernel, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  struct Case {
    const char* what;
    CCLEnqueueNDRangeKernel* command;
    bool queue, kernel;
    int status;
    std::string message;
  } cases[] = {
      {"no queue", k, false, true, QV_STATUS_NO_LIVE_OBJECT, "CCLEnqueueNDRangeKernel: commandQueue is null"},
      {"no kernel", k, true, false, QV_STATUS_NO_LIVE_OBJECT, "CCLEnqueueNDRangeKernel: kernel is null"},
      {"neither", k, false, false, QV_STATUS_NO_LIVE_OBJECT, "CCLEnqueueNDRangeKernel: commandQueue is null"},
      {"driver error", noDim, true, true, QV_STATUS_CL_CALL_FAILED,
       Format("CCLEnqueueNDRangeKernel: clEnqueueNDRangeKernel is fail(%d)", CL_INVALID_WORK_DIMENSION)},
  };
  // With both objects missing, only the queue is reported: it is checked first and the run stops
  // there. Each failure logs a single error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CContextLocal ctx;
    if (c.queue) QVResMap_Set(&ctx, m_queue, m_queue);
    if (c.kernel) QVResMap_Set(&ctx, m_kernel, m_kernel);
    CLogCapture log;
    EXPECT_EQ(c.status, c.command->Run(QV_PROGRAM_ANY, &ctx));
    EXPECT_EQ(1, log.Count(c.message));
    EXPECT_EQ(1, log.Errors());
  }
}

TEST_F(NDRange, ProfiledReplayQueuesAKernelJob) {
  CPointer<CCLEnqueueNDRangeKernel> k(Launch(false));
  // The profile line takes its name and build option from the global context, by recorded kernel
  // and program, so both have to be entered before the replay.
  CContextGlobal::GetInstance().RecordKernelName(m_kernel, "scale");
  CContextGlobal::GetInstance().RecordProgramBuildOption(m_program, "-DX");
  // ProfileLine accepts the first line break it sees, so text left from an earlier job would be
  // taken for this one.
  CConfig::GetInstance().ClearProfileLog();
  CConfig::GetInstance().m_bProfileCL = true;
  CContextLocal ctx;
  Publish(ctx);
  // The recorded launch already left the right results in m_out. Overwriting them makes the
  // comparison below prove that the replay really ran.
  Write(m_out, Inputs(0.0f));
  EXPECT_EQ(QV_STATUS_OK, k->Run(QV_PROGRAM_ANY, &ctx));
  CConfig::GetInstance().m_bProfileCL = false;
  std::string line = ProfileLine();
  EXPECT_NE(std::string::npos, line.find(", program=" + Ptr(m_program) + ", kernel=" + Ptr(m_kernel) +
                                         ", name=scale, option=-DX\n"))
      << line;
  EXPECT_EQ(Scaled(Inputs(1.0f)), Read(m_out));
  // No event was recorded: nothing beyond the prerequisites is published.
  EXPECT_EQ(5u, ctx.GetResMap().GetMap().size());
}

// The missing program is noticed only after the launch: the results are there, yet the run reports
// failure. The map stays at its four entries even if an event was recorded, so no event is
// published for such a run.
TEST_F(NDRange, ProfiledReplayWithoutTheProgramLaunchesAndFails) {
  for (bool withEvent : {false, true}) {
    SCOPED_TRACE(withEvent);
    CPointer<CCLEnqueueNDRangeKernel> k(Launch(false, withEvent));
    CConfig::GetInstance().m_bProfileCL = true;
    CContextLocal ctx;
    Publish(ctx, false);
    Write(m_out, Inputs(0.0f));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, k->Run(QV_PROGRAM_ANY, &ctx));
    CConfig::GetInstance().m_bProfileCL = false;
    EXPECT_EQ(1, log.Count("CCLEnqueueNDRangeKernel: program is null"));
    EXPECT_EQ(Scaled(Inputs(1.0f)), Read(m_out));
    EXPECT_EQ(4u, ctx.GetResMap().GetMap().size());
  }
}

TEST_F(NDRange, BitTrueRecordSnapshotsTheBufferArguments) {
  CPointer<CCLEnqueueNDRangeKernel> k(Launch(true));
  const auto& snapshots = k->GetMemObjectsData();
  ASSERT_EQ(2u, snapshots.size());
  EXPECT_EQ(m_out, snapshots[0].first);
  EXPECT_EQ(m_in, snapshots[1].first);
  // Reads the snapshot bytes as floats; the count comes from the stored size, 64 bytes for 16
  // values.
  auto floats = [](const CStaticData* d) {
    const float* f = reinterpret_cast<const float*>(d->GetData());
    return std::vector<float>(f, f + d->GetDataSize() / sizeof(float));
  };
  EXPECT_EQ(Scaled(Inputs(1.0f)), floats(snapshots[0].second));
  EXPECT_EQ(Inputs(1.0f), floats(snapshots[1].second));
  // The 8 is the one global size. Each snapshot adds 16 bytes to the command, the buffer handle
  // and a reference of 8 bytes each; the contents are separate records and not part of this size.
  EXPECT_EQ(k->CCLCommand::GetDiskUsed() + 56 + 8 + 16 * 2, k->GetDiskUsed());

  auto loaded = vorn_test::ExpectRoundTrip(k);
  ASSERT_EQ(1, loaded->GetObjectCount());
  CCLEnqueueNDRangeKernel* copy = loaded->GetObjectAt(0)->As<CCLEnqueueNDRangeKernel>();
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(2u, copy->GetMemObjectsData().size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(snapshots[i].first, copy->GetMemObjectsData()[i].first);
    ASSERT_NE(nullptr, copy->GetMemObjectsData()[i].second.Get());
    EXPECT_EQ(floats(snapshots[i].second), floats(copy->GetMemObjectsData()[i].second));
  }

  // Without the debug bit, or for a kernel without registered arguments, no snapshots.
  CPointer<CCLEnqueueNDRangeKernel> plain(Launch(false));
  EXPECT_TRUE(plain->GetMemObjectsData().empty());
}

TEST_F(NDRange, BitTrueReplayComparesWithTheSnapshots) {
  CPointer<CCLEnqueueNDRangeKernel> k(Launch(true));
  // 32 floats against the 16 in the snapshot, which is 128 bytes against 64.
  cl_mem larger = Buffer(2 * kN);
  struct Case {
    const char* what;
    bool debug;
    float inputs;       // first input value at replay
    cl_mem liveOut;     // what the recorded output buffer stands for; null: unpublished
    int status;
    const char* message;
  } cases[] = {
      {"same values", true, 1.0f, m_out, QV_STATUS_OK, "Result is matched!!"},
      {"other values", true, 5.0f, m_out, QV_STATUS_SNAPSHOT_DATA, "Result is not matched to golden value"},
      {"other values, bit clear", false, 5.0f, m_out, QV_STATUS_OK, nullptr},
      {"other size", true, 1.0f, larger, QV_STATUS_SNAPSHOT_SIZE, nullptr},
      {"unpublished buffer", true, 1.0f, nullptr, QV_STATUS_OK, "clGetMemObjectInfo is fail(-38)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(m_in, Inputs(c.inputs));
    CContextLocal ctx;
    Publish(ctx, true, c.liveOut != nullptr);
    // Replaces only the lookup of the recorded output buffer. The kernel still writes to m_out
    // through its argument, so in "other size" the launch works and just the comparison meets the
    // larger buffer.
    if (c.liveOut) QVResMap_Set(&ctx, m_out, c.liveOut);
    CConfig::GetInstance().m_bDebugBitTrue = c.debug;
    CLogCapture log;
    // Starting the inputs at 5 makes the first output 12.5 instead of 2.5, which counts only while
    // the switch is on. An unpublished buffer is logged as a failed query, but does not fail the
    // run.
    EXPECT_EQ(c.status, k->Run(QV_PROGRAM_ANY, &ctx));
    CConfig::GetInstance().m_bDebugBitTrue = false;
    if (c.message) {
      // At least once, not exactly once, because the command holds two snapshots to compare.
      EXPECT_LE(1, log.Count(c.message));
    }
    if (c.status != QV_STATUS_OK) {
      // No success may be logged for a run that fails. In "other size" the input buffer does equal
      // its snapshot, so this also rules out a message for a partial match.
      EXPECT_EQ(0, log.Count("Result is matched!!"));
    }
  }
}

// Hand-built records: the command with one snapshot reference, then the data.
namespace {

// A top-level launch record referencing one snapshot per entry of refs
// (buffers 0x60, 0x68, ...).
void WriteLaunch(CBodyWriter& w, uint64_t id, uint32_t workDim, int32_t globals,
                 const std::vector<uint64_t>& refs) {
  w.Root("CCLEnqueueNDRangeKernel", id).U64(0x30).U64(0x40).U64(0x50).I32(static_cast<int32_t>(workDim));
  // The number of global sizes is written apart from the work dimension, so a record can be made
  // in which the two disagree.
  w.I32(0).I32(globals);
  for (int32_t i = 0; i < globals; ++i) w.U64(64);
  w.I32(0).I32(0).U64(0).I32(static_cast<int32_t>(refs.size()));
  // Each snapshot entry is a buffer handle followed by the id of the data record it refers to.
  for (size_t i = 0; i < refs.size(); ++i) w.U64(0x60 + 8 * i).U64(refs[i]);
}

// Writes 8 bytes of data, two floats, after their length. The id is what a launch record refers
// to.
void WriteSnapshot(CBodyWriter& w, uint64_t id) {
  const float bytes[] = {1.0f, 2.0f};
  w.Str("CStaticData").U64(id).Str("").U64(0).U64(0).I32(8).Raw(bytes, 8);
}

std::vector<char> LaunchBody(uint32_t workDim, int32_t globals, uint64_t snapshotRef, bool withData = true) {
  CBodyWriter w;
  // The launch comes first and refers to a record that follows it, so loading can't resolve the
  // reference while it is still reading the launch.
  WriteLaunch(w, 0x10, workDim, globals, {snapshotRef});
  if (withData) WriteSnapshot(w, 0x20);
  return w.Bytes();
}

}  // namespace

TEST(NDRangeLoad, SnapshotReferencesMustResolve) {
  struct Case {
    const char* what;
    std::vector<char> body;
    bool loads;
  } cases[] = {
      {"resolved", LaunchBody(1, 1, 0x20), true},
      {"unknown id", LaunchBody(1, 1, 0x21), false},
      {"null reference", LaunchBody(1, 1, 0), false},
      {"no data record", LaunchBody(1, 1, 0x20, false), false},
      {"wrong class", LaunchBody(1, 1, 0x10), false},
      {"sizes shorter than the work dimension", LaunchBody(2, 1, 0x20), false},
  };
  // The "wrong class" body refers to 0x10, the id of the launch itself: the id exists but is not
  // snapshot data. With two dimensions and one global size, the driver would read past the end of
  // the list, so such a body must not load.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLogCapture log;
    CStream stream;
    ASSERT_EQ(c.loads ? 1 : 0, stream.Load(c.body.data(), static_cast<int>(c.body.size()), 0));
    if (!c.loads) continue;
    // The snapshot is reached through its launch and is not counted as an object of the stream.
    ASSERT_EQ(1, stream.GetObjectCount());
    CCLEnqueueNDRangeKernel* k = stream.GetObjectAt(0)->As<CCLEnqueueNDRangeKernel>();
    ASSERT_NE(nullptr, k);
    ASSERT_EQ(1u, k->GetMemObjectsData().size());
    EXPECT_EQ(reinterpret_cast<cl_mem>(0x60), k->GetMemObjectsData()[0].first);
    ASSERT_NE(nullptr, k->GetMemObjectsData()[0].second.Get());
    EXPECT_EQ(8u, k->GetMemObjectsData()[0].second->GetDataSize());
  }
}

TEST(NDRangeLoad, LaunchesSharingASnapshotSaveABodyThatLoadsAgain) {
  // The second launch's first snapshot is the first launch's; its second is its own.
  CBodyWriter w;
  WriteLaunch(w, 0x10, 1, 1, {0x20});
  // Refers to 0x20 as well, so the loader has to join two launches to one record while 0x21 stays
  // with the second launch alone.
  WriteLaunch(w, 0x11, 1, 1, {0x20, 0x21});
  WriteSnapshot(w, 0x20);
  WriteSnapshot(w, 0x21);
  std::vector<char> body = w.Bytes();
  CStream loaded;
  ASSERT_EQ(1, loaded.Load(body.data(), static_cast<int>(body.size()), 0));
  ASSERT_EQ(2, loaded.GetObjectCount());
  char* data = nullptr;
  int size = 0;
  ASSERT_EQ(1, loaded.Save(data, size));
  std::vector<char> saved(data, data + size);
  // Save hands over an array made for the caller, so it is copied into the vector first and then
  // freed with delete[].
  delete[] data;
  // Equal sizes show that the shared snapshot was written once; a copy for each launch would make
  // the body longer.
  EXPECT_EQ(body.size(), saved.size());

  CStream again;
  ASSERT_EQ(1, again.Load(saved.data(), static_cast<int>(saved.size()), 0));
  ASSERT_EQ(2, again.GetObjectCount());
  auto* first = again.GetObjectAt(0)->As<CCLEnqueueNDRangeKernel>();
  auto* second = again.GetObjectAt(1)->As<CCLEnqueueNDRangeKernel>();
  ASSERT_TRUE(first && second);
  ASSERT_EQ(2u, second->GetMemObjectsData().size());
  // Compares the pointers, not the contents: after the second load both launches must still share
  // one object.
  EXPECT_EQ(first->GetMemObjectsData()[0].second.Get(), second->GetMemObjectsData()[0].second.Get());
  ASSERT_NE(nullptr, second->GetMemObjectsData()[1].second.Get());
  EXPECT_EQ(8u, second->GetMemObjectsData()[1].second->GetDataSize());
}
