// OpenCL attach C API on PoCL: a program built by hand with the attach
// functions saves, loads through the stream C API and replays stage by stage
// to the right results; source programs turn into binary ones that replay the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextLocal.h"
#include "Program.h"
#include "cl/CLCreateContext.h"
#include "cl/CLCreateProgramWithBinary.h"
#include "cl/CLCreateProgramWithSource.h"
#include "vorn/QVCL.h"
#include "vorn/QVCore.h"

using namespace QV;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

const char* kSource =
    "__kernel void square(__global int* out, int k) {\n"
    "  int i = get_global_id(0);\n"
    "  out[i] = i * i + k;\n"
    "}\n";
constexpr size_t kCount = 64;
constexpr int kOffset = 5;

template <class T>
int CountOf(QVProgram* program) {
  std::vector<CObject*> found;
  program->GetAllObjectsByNameRTTI(found, nullptr, &T::ms_kRTTI, false);
  return static_cast<int>(found.size());
}

// Records on PoCL, by hand, what an application's calls would have recorded:
// set-up (INIT), launch and read (EXECUTE), releases (END).
class AttachCApi : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    cl_int err = CL_SUCCESS;
    m_buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, Bytes(), nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    m_program = QV::clCreateProgramWithSource(m_context, 1, &kSource, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(m_program, 1, &m_device, "", nullptr, nullptr));
    m_kernel = QV::clCreateKernel(m_program, "square", &err);
    ASSERT_EQ(CL_SUCCESS, err);
    m_pkTop = QVProgram_Create(QV_PROGRAM_ANY);
  }
  void TearDown() override {
    if (m_pkTop) QVProgram_Release(m_pkTop);
    if (m_kernel) QV::clReleaseKernel(m_kernel);
    if (m_program) QV::clReleaseProgram(m_program);
    if (m_buffer) QV::clReleaseMemObject(m_buffer);
    CCLDeviceFixture::TearDown();
  }
  static size_t Bytes() { return kCount * sizeof(cl_int); }

  // Each stage a child program of the top one.
  QVProgram* Stage(QVProgramType type) {
    QVProgram* stage = QVProgram_Create(type);
    EXPECT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkTop, stage));
    EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(stage));
    return stage;
  }

  void Record() {
    CLogCapture quiet;
    QVProgram* init = Stage(QV_PROGRAM_INIT);
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateContext(init, nullptr, 1, &m_device, m_context));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateCommandQueue(init, m_context, m_device, 0, m_queue));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateBuffer(init, m_context, CL_MEM_READ_WRITE, Bytes(), nullptr,
                                                m_buffer));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateProgramWithSource(init, m_context, 1, &kSource, nullptr,
                                                           m_program));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLBuildProgram(init, m_program, 1, &m_device, ""));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateKernel(init, m_program, "square", m_kernel));

    QVProgram* execute = Stage(QV_PROGRAM_EXECUTE);
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLSetKernelArg(execute, m_kernel, 0, sizeof(cl_mem), &m_buffer));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLSetKernelArg(execute, m_kernel, 1, sizeof(int), &kOffset));
    size_t global = kCount;
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLEnqueueNDRangeKernel(execute, m_queue, m_kernel, 1, nullptr,
                                                        &global, nullptr, 0, nullptr, nullptr));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLEnqueueReadBuffer(execute, m_queue, m_buffer, CL_TRUE, 0, Bytes(),
                                                     m_kRecordedHost.data(), 0, nullptr, nullptr));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLFinish(execute, m_queue));

    QVProgram* end = Stage(QV_PROGRAM_END);
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLReleaseKernel(end, m_kernel));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLReleaseProgram(end, m_program));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLReleaseMemObject(end, m_buffer));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLReleaseCommandQueue(end, m_queue));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLReleaseContext(end, m_context));
  }

  // Saves the top program to a file and loads it back through the stream C API (+1).
  QVProgram* SaveAndLoad() {
    const std::string path =
        ::testing::TempDir() + "attachcapi_" + std::to_string(getpid()) + ".vorn";
    QVStream* stream = QVStream_Create();
    EXPECT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkTop));
    EXPECT_EQ(QV_STATUS_OK, QVStream_SaveToFile(stream, path.c_str()));
    EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
    stream = QVStream_Create();
    EXPECT_EQ(QV_STATUS_OK, QVStream_LoadByFile(stream, path.c_str()));
    std::remove(path.c_str());
    EXPECT_EQ(1, QVStream_GetObjectCount(stream));
    QVProgram* loaded = QVObject_CastToProgram(QVStream_GetObjectOwnership(stream, 0));
    EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
    return loaded;
  }

  // Runs the stages in order with a replay context in which the recorded
  // read target is bound to `out`.
  static void Replay(QVProgram* program, std::vector<cl_int>& out, const std::vector<cl_int>& recorded) {
    CContextLocal context;
    QVBufMap_Set(&context, recorded.data(), out.data(), out.size() * sizeof(cl_int));
    CLogCapture quiet;
    for (QVProgramType stage : {QV_PROGRAM_INIT, QV_PROGRAM_EXECUTE, QV_PROGRAM_END})
      EXPECT_EQ(QV_STATUS_OK, program->Run(stage, &context)) << stage;
  }

  static void ExpectSquares(const std::vector<cl_int>& out) {
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(static_cast<cl_int>(i * i) + kOffset, out[i]) << i;
  }

  cl_mem m_buffer = nullptr;
  cl_program m_program = nullptr;
  cl_kernel m_kernel = nullptr;
  QVProgram* m_pkTop = nullptr;
  std::vector<cl_int> m_kRecordedHost = std::vector<cl_int>(kCount, 0);
};

TEST_F(AttachCApi, RecordedProgramSavesLoadsAndReplays) {
  Record();
  EXPECT_EQ(m_context, QVProgram_GetCLContext(m_pkTop));
  EXPECT_EQ(m_queue, QVProgram_GetCLCommandQueue(m_pkTop));
  // Every attached command is held by its program alone.
  CObject* kernel = m_pkTop->GetCommand(0)->As<CProgram>()->GetCommand(5);
  ASSERT_NE(nullptr, kernel);
  EXPECT_EQ(1, kernel->GetReferences());

  QVProgram* loaded = SaveAndLoad();
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1, CountOf<CCLCreateProgramWithSource>(loaded));
  EXPECT_EQ(m_context, QVProgram_GetCLContext(loaded));  // the recorded value
  std::vector<cl_int> out(kCount, -1);
  Replay(loaded, out, m_kRecordedHost);
  ExpectSquares(out);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(loaded));
}

TEST_F(AttachCApi, SourceProgramReplacedByItsBinaryReplaysTheSame) {
  Record();
  QVProgram* init = m_pkTop->GetCommand(0)->As<CProgram>();
  ASSERT_NE(nullptr, init);
  CPointer<CCommand> source = init->GetCommand(3);
  ASSERT_NE(nullptr, source->As<CCLCreateProgramWithSource>());
  CLogCapture log;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_ReplaceWithCLCreateProgramWithBinary(m_pkTop));
  EXPECT_EQ(1, log.Count("CLCreateProgramWithSource node count(1)"));
  EXPECT_EQ(0, log.Errors());
  auto* binary = init->GetCommand(3)->As<CCLCreateProgramWithBinary>();
  ASSERT_NE(nullptr, binary);  // in the same slot
  EXPECT_EQ(init, binary->GetAttachedProgram());
  EXPECT_EQ(nullptr, source->GetAttachedProgram());
  EXPECT_EQ(1, source->GetReferences());  // only this test still holds it
  EXPECT_EQ(m_program, binary->GetProgram());
  EXPECT_EQ(0, CountOf<CCLCreateProgramWithSource>(m_pkTop));

  QVProgram* loaded = SaveAndLoad();
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1, CountOf<CCLCreateProgramWithBinary>(loaded));
  std::vector<cl_int> out(kCount, -1);
  Replay(loaded, out, m_kRecordedHost);
  ExpectSquares(out);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(loaded));
}

TEST_F(AttachCApi, ReplaceNumbersSourcesDepthFirstAndKeepsThoseThatFail) {
  // Top: a nested program with a source whose handle is no live program,
  // then a source of the live, built program.
  QVProgram* nested = Stage(QV_PROGRAM_ANY);
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(nested));
  {
    CLogCapture quiet;
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateProgramWithSource(nested, m_context, 1, &kSource, nullptr,
                                                           nullptr));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateProgramWithSource(m_pkTop, m_context, 1, &kSource, nullptr,
                                                           m_program));
  }
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, QVProgram_ReplaceWithCLCreateProgramWithBinary(m_pkTop));
  EXPECT_EQ(1, log.Count("CLCreateProgramWithSource node count(2)"));
  EXPECT_EQ(1, log.Count("Update CLCreateProgramWithBinary (No. 0) is fail(23)"));
  EXPECT_NE(nullptr, nested->GetCommand(1)->As<CCLCreateProgramWithSource>());  // left in place
  EXPECT_NE(nullptr, m_pkTop->GetCommand(1)->As<CCLCreateProgramWithBinary>());
  EXPECT_EQ(1, CountOf<CCLCreateProgramWithSource>(m_pkTop));
}

TEST_F(AttachCApi, ReplaceWithoutSourcesOrProgram) {
  struct Case {
    QVProgram* program;
    int status;
    const char* message;
  };
  for (const Case& c : {Case{m_pkTop, QV_STATUS_NOTHING_FOUND, "CLCreateProgramWithSource is not found"},
                        Case{nullptr, QV_STATUS_INVALID_ARGUMENT, "invalid parameter"}}) {
    CLogCapture log;
    EXPECT_EQ(c.status, QVProgram_ReplaceWithCLCreateProgramWithBinary(c.program));
    EXPECT_EQ(1, log.Count("QVProgram_ReplaceWithCLCreateProgramWithBinary"));
    EXPECT_EQ(c.program ? 1 : 0, log.Count("CLCreateProgramWithSource node count(0)"));
    EXPECT_EQ(1, log.Count(c.message));
  }
}

TEST_F(AttachCApi, AttachToNullProgramLogsItsNameAndReturns17) {
  struct Case {
    const char* name;
    int (*attach)(QVProgram*);
  };
  const Case cases[] = {
      {"QVProgram_AttachCLFlush", [](QVProgram* p) { return QVProgram_AttachCLFlush(p, nullptr); }},
      {"QVProgram_AttachCLCreateBuffer",
       [](QVProgram* p) { return QVProgram_AttachCLCreateBuffer(p, nullptr, 0, 16, nullptr, nullptr); }},
      {"QVProgram_AttachCLEnqueueCopyBufferToImage",
       [](QVProgram* p) {
         return QVProgram_AttachCLEnqueueCopyBufferToImage(p, nullptr, nullptr, nullptr, 0, nullptr,
                                                           nullptr, 0, nullptr, nullptr);
       }},
      {"QVProgram_AttachCLEnqueueMemoryCopy",
       [](QVProgram* p) {
         return QVProgram_AttachCLEnqueueMemoryCopy(p, nullptr, nullptr, CL_TRUE, nullptr, nullptr, 4,
                                                    nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, c.attach(nullptr)) << c.name;
    EXPECT_EQ(0, log.Errors()) << c.name;
    int tagged = 0;
    for (const CLogEntry& e : log.Stop())
      tagged += e.m_kText.rfind("[Attach]", 0) == 0 && e.m_kText.find(std::string(": ") + c.name + "\n") != std::string::npos;
    EXPECT_EQ(1, tagged) << c.name;
    // With a program the command is attached and held by the program alone.
    EXPECT_EQ(QV_STATUS_OK, c.attach(m_pkTop)) << c.name;
  }
  int slots = 0;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkTop, &slots));
  int held = 0;
  for (int i = 0; i < slots; ++i) {
    CPointer<CCommand> command = m_pkTop->GetCommand(i);
    if (!command) continue;
    ++held;
    EXPECT_EQ(2, command->GetReferences());  // the program's and this loop's
  }
  EXPECT_EQ(4, held);
}

TEST_F(AttachCApi, LookupsFindTheFirstRecordedContextAndQueueDepthFirst) {
  EXPECT_EQ(nullptr, QVProgram_GetCLContext(nullptr));
  EXPECT_EQ(nullptr, QVProgram_GetCLCommandQueue(nullptr));
  EXPECT_EQ(nullptr, QVProgram_GetCLContext(m_pkTop));
  EXPECT_EQ(nullptr, QVProgram_GetCLCommandQueue(m_pkTop));
  CLogCapture quiet;
  QVProgram* nested = Stage(QV_PROGRAM_INIT);
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateContext(nested, nullptr, 1, &m_device, Fake<cl_context>(0x100)));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateContext(m_pkTop, nullptr, 1, &m_device, Fake<cl_context>(0x200)));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateCommandQueue(m_pkTop, Fake<cl_context>(0x200), m_device, 0,
                                                    Fake<cl_command_queue>(0x300)));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachCLCreateCommandQueue(nested, Fake<cl_context>(0x100), m_device, 0,
                                                    Fake<cl_command_queue>(0x400)));
  EXPECT_EQ(Fake<cl_context>(0x100), QVProgram_GetCLContext(m_pkTop));
  EXPECT_EQ(Fake<cl_command_queue>(0x400), QVProgram_GetCLCommandQueue(m_pkTop));
}

}  // namespace
