// Profiling jobs on real PoCL events: the profile line, failures, retains.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextGlobal.h"
#include "ThreadJobQ.h"
#include "cl/CLProfileJob.h"

using namespace QV;
using vorn_test::CLogCapture;
using vorn_test::EventReferences;

namespace {

const char* kSource = "kernel void fill(global int* a) { a[get_global_id(0)] = 7; }";

std::string Null() { return Format("%p", static_cast<void*>(nullptr)); }

class ProfileJob : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    Open(CL_QUEUE_PROFILING_ENABLE);
    CConfig::GetInstance().ClearProfileLog();
  }
  // A completed marker of the profiling queue.
  cl_event Marker(cl_command_queue queue = nullptr) {
    cl_event event = nullptr;
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueMarkerWithWaitList(queue ? queue : m_queue, 0, nullptr, &event));
    EXPECT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &event));
    return event;
  }
  // Runs a job's Handle on this thread and releases it.
  std::string HandleOnce(CJob* job) {
    CPointer<CJob> keep(job);
    CConfig::GetInstance().ClearProfileLog();
    job->Handle();
    return CConfig::GetInstance().GetProfileLogText();
  }
};

}  // namespace

TEST_F(ProfileJob, MarkerLineCarriesTheCallName) {
  cl_event event = Marker();
  std::string line = HandleOnce(new CCLProfileJob("clEnqueueMapBuffer", event));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex("queued=(\\d+), time=( *\\d+\\.\\d\\d), program=(.*), "
                                                   "kernel=(.*), name=clEnqueueMapBuffer, option=None\n")))
      << line;
  cl_ulong queued = 0;
  QV::clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_QUEUED, sizeof(queued), &queued, nullptr);
  EXPECT_EQ(std::to_string(queued / 1000000), m[1].str());
  EXPECT_GE(m[2].str().size(), 5u);
  EXPECT_EQ(Null(), m[3].str());
  EXPECT_EQ(Null(), m[4].str());

  std::string unknown = HandleOnce(new CCLProfileJob(nullptr, event));
  EXPECT_NE(std::string::npos, unknown.find(", name=Unknown, option=None\n")) << unknown;
  QV::clReleaseEvent(event);
}

TEST_F(ProfileJob, KernelLineNamesRecordedHandlesKernelAndOptions) {
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithSource(m_context, 1, &kSource, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(program, 1, &m_device, "-cl-fast-relaxed-math", nullptr, nullptr));
  cl_kernel kernel = QV::clCreateKernel(program, "fill", &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 64 * sizeof(int), nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(kernel, 0, sizeof(buffer), &buffer));
  CContextGlobal::GetInstance().RecordKernelName(kernel, "fill");
  CContextGlobal::GetInstance().RecordProgramBuildOption(program, "-cl-fast-relaxed-math");

  size_t global = 64;
  cl_event event = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueNDRangeKernel(m_queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event));
  cl_program recProgram = reinterpret_cast<cl_program>(0x1110);
  cl_kernel recKernel = reinterpret_cast<cl_kernel>(0x2220);
  std::string line = HandleOnce(new CCLProfileKernelJob(recProgram, program, recKernel, kernel, event));
  EXPECT_TRUE(std::regex_match(line, std::regex("queued=\\d+, time= *\\d+\\.\\d\\d, program=0x1110, kernel=0x2220, "
                                                "name=fill, option=-cl-fast-relaxed-math\n")))
      << line;

  QV::clReleaseEvent(event);
  QV::clReleaseMemObject(buffer);
  QV::clReleaseKernel(kernel);
  QV::clReleaseProgram(program);
}

TEST_F(ProfileJob, JobHoldsOneRetainOfEachObject) {
  // A user event: the driver holds no reference of its own that it could drop
  // while the counts are compared.
  cl_int err = CL_SUCCESS;
  cl_event event = QV::clCreateUserEvent(m_context, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_program program = QV::clCreateProgramWithSource(m_context, 1, &kSource, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(program, 1, &m_device, nullptr, nullptr, nullptr));
  cl_kernel kernel = QV::clCreateKernel(program, "fill", &err);
  auto programRefs = [&] {
    cl_uint n = 0;
    QV::clGetProgramInfo(program, CL_PROGRAM_REFERENCE_COUNT, sizeof(n), &n, nullptr);
    return n;
  };
  auto kernelRefs = [&] {
    cl_uint n = 0;
    QV::clGetKernelInfo(kernel, CL_KERNEL_REFERENCE_COUNT, sizeof(n), &n, nullptr);
    return n;
  };
  cl_uint events = EventReferences(event), programs = programRefs(), kernels = kernelRefs();
  {
    CPointer<CJob> job(new CCLProfileKernelJob(nullptr, program, nullptr, kernel, event));
    EXPECT_EQ(events + 1, EventReferences(event));
    EXPECT_EQ(programs + 1, programRefs());
    EXPECT_EQ(kernels + 1, kernelRefs());
    CPointer<CJob> plain(new CCLProfileJob("clEnqueueSVMMap", event));
    EXPECT_EQ(events + 2, EventReferences(event));
  }
  EXPECT_EQ(events, EventReferences(event));
  EXPECT_EQ(programs, programRefs());
  EXPECT_EQ(kernels, kernelRefs());
  QV::clReleaseKernel(kernel);
  QV::clReleaseProgram(program);
  QV::clSetUserEventStatus(event, CL_COMPLETE);
  QV::clReleaseEvent(event);
}

TEST_F(ProfileJob, FailedRetainWritesNoLineAndReleasesNothing) {
  CLogCapture log;
  EXPECT_EQ("", HandleOnce(new CCLProfileJob("clEnqueueUnmapMemObject", nullptr)));
  EXPECT_EQ("", HandleOnce(new CCLProfileKernelJob(nullptr, nullptr, nullptr, nullptr, nullptr)));
  EXPECT_EQ(2, log.Count("clRetainEvent is fail(-58)"));
  EXPECT_EQ(1, log.Count("clRetainProgram is fail(-44)"));
  EXPECT_EQ(1, log.Count("clRetainKernel is fail(-48)"));
  EXPECT_EQ(4, log.Errors());  // no release messages, no wait
}

TEST_F(ProfileJob, FailedWaitWritesNoLine) {
  cl_int err = CL_SUCCESS;
  cl_event user = QV::clCreateUserEvent(m_context, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, QV::clSetUserEventStatus(user, -1));
  CLogCapture log;
  EXPECT_EQ("", HandleOnce(new CCLProfileJob("clEnqueueSVMUnmap", user)));
  EXPECT_EQ(1, log.Errors());
  EXPECT_EQ(1, log.Count(Format("clWaitForEvents is fail(%d)", CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST)));
  QV::clReleaseEvent(user);
}

TEST_F(ProfileJob, FailedTimestampsGiveZero) {
  // A queue without profiling: every timestamp query fails.
  cl_int err = CL_SUCCESS;
  cl_command_queue plain = QV::clCreateCommandQueue(m_context, m_device, 0, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_event event = Marker(plain);
  {
    cl_ulong queued = 0;
    cl_int answer = QV::clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_QUEUED, sizeof(queued), &queued, nullptr);
    if (answer == CL_SUCCESS) {
      QV::clReleaseEvent(event);
      QV::clReleaseCommandQueue(plain);
    }
    VORN_REQUIRE_REJECTION(answer, "timestamp queries on a queue without profiling");
  }
  CLogCapture log;
  std::string line = HandleOnce(new CCLProfileJob("clEnqueueMapBuffer", event));
  EXPECT_EQ("queued=0, time= 0.00, program=" + Null() + ", kernel=" + Null() +
                ", name=clEnqueueMapBuffer, option=None\n",
            line);
  const int code = CL_PROFILING_INFO_NOT_AVAILABLE;
  EXPECT_EQ(1, log.Count(Format("clGetEventProfilingInfo(COMMAND_QUEUE) failed: %d", code)));
  EXPECT_EQ(1, log.Count(Format("clGetEventProfilingInfo(COMMAND_START) failed: %d", code)));
  EXPECT_EQ(1, log.Count(Format("clGetEventProfilingInfo(COMMAND_END) failed: %d", code)));
  QV::clReleaseEvent(event);
  QV::clReleaseCommandQueue(plain);
}

TEST_F(ProfileJob, WorkerWritesLinesInQueueOrder) {
  const char* names[] = {"first", "second", "third"};
  for (const char* name : names) {
    cl_event event = Marker();
    CThreadJobQ::GetInstance().EnqueueJob(new CCLProfileJob(name, event));
    QV::clReleaseEvent(event);  // the job holds its own retain
  }
  std::string text;
  while (true) {
    text = CConfig::GetInstance().GetProfileLogText();
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines >= 3) break;
    std::this_thread::yield();
  }
  size_t a = text.find("name=first"), b = text.find("name=second"), c = text.find("name=third");
  ASSERT_NE(std::string::npos, c);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}
