// The place a failure line names: the failing command's own source, the
// argument check's own line.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <functional>
#include <set>
#include <string>

#include "cl/CommandTestUtil.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

// The first error line holding `text`, or "".
std::string ErrorLine(CLogCapture& log, const std::string& text) {
  for (const QV::CLogEntry& e : log.Stop())
    if (e.m_iPriority == QV::LOG_ERROR && e.m_kText.find(text) != std::string::npos) return e.m_kText;
  return "";
}

// A replay failure is reported at the place of the failing command's source,
// not in the helpers that format it.
TEST(FailurePlace, ReplayFailuresNameTheCommandsOwnSource) {
  struct Case {
    const char* what;
    int status;
    const char* message;
    const char* place;  // the line begins with it
    std::function<int(QVProgram*)> attach;
  };
  int host[4] = {};
  const Case cases[] = {
      {"handle without a live object", QV_STATUS_NO_LIVE_OBJECT, "CCLCreateBuffer: context is null",
       "CLCreateBuffer.cpp:",
       [](QVProgram* p) {
         return Vorn_AttachclCreateBuffer(p, Fake<cl_context>(0x10), CL_MEM_READ_WRITE, 16, nullptr,
                                          Fake<cl_mem>(0x20));
       }},
      {"queue of a finish", QV_STATUS_NO_LIVE_OBJECT, "CCLFinish: commandQueue is null", "CLQueueCall.h:",
       [](QVProgram* p) { return Vorn_AttachclFinish(p, Fake<cl_command_queue>(0x30)); }},
      {"kernel of an argument", QV_STATUS_NO_LIVE_OBJECT, "CCLSetKernelArg: kernel is null", "CLSetKernelArg.cpp:",
       [&host](QVProgram* p) {
         return Vorn_AttachclSetKernelArg(p, Fake<cl_kernel>(0x40), 0, sizeof(host[0]), &host[0]);
       }},
  };
  for (const Case& c : cases) {
    QVProgram* program = nullptr;
    Vorn_Handle_s* handle = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &program));
    ASSERT_EQ(QV_STATUS_OK, c.attach(program)) << c.what;
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
    CLogCapture log;
    EXPECT_EQ(c.status, Vorn_Run(handle, QV_PROGRAM_EXECUTE, program)) << c.what;
    std::string line = ErrorLine(log, c.message);
    EXPECT_EQ(0u, line.rfind(c.place, 0)) << c.what << ": " << line;
    EXPECT_EQ(1, log.Errors()) << c.what;
    Vorn_ReleaseHandle(handle);
  }
}

// A handle API argument check is reported at the check, in the function's own
// source, each at its own line; a check without a fixed text names the
// function and the argument.
TEST(FailurePlace, ArgumentChecksNameTheirPlace) {
  struct Case {
    const char* what;
    const char* message;
    const char* place;
    std::function<int(Vorn_Handle_s*, QVProgram*)> call;
  };
  int host = 0;
  const Case cases[] = {
      {"Vorn_TreeNodeDumpJsonFile", "invalid parameter", "vornTree.cpp:",
       [](Vorn_Handle_s*, QVProgram*) { return Vorn_TreeNodeDumpJsonFile(nullptr, "x.json"); }},
      {"Vorn_TreeNodeCreate", "invalid parameter", "vornTree.cpp:",
       [](Vorn_Handle_s*, QVProgram*) { return Vorn_TreeNodeCreate(QV_PROGRAM_ANY, nullptr); }},
      {"Vorn_Reset", "invalid parameter", "vornRun.cpp:",
       [](Vorn_Handle_s* h, QVProgram*) { return Vorn_Reset(h, nullptr); }},
      {"Vorn_SetHostPtr", "invalid parameter", "vornRun.cpp:",
       [](Vorn_Handle_s* h, QVProgram* p) { return Vorn_SetHostPtr(h, p, 1, 0, nullptr); }},
      {"Vorn_SetDebugLevel(-1)", "Vorn_SetDebugLevel: invalid parameter level", "vornRun.cpp:",
       [](Vorn_Handle_s*, QVProgram*) { return Vorn_SetDebugLevel(-1); }},
      {"Vorn_InsertTreeNode twice", "Vorn_InsertTreeNode: invalid parameter program (already a tree node)",
       "vornHandle.cpp:", [](Vorn_Handle_s* h, QVProgram* p) { return Vorn_InsertTreeNode(h, p); }},
      {"QVProgram_Release", "invalid parameter", "QVCore.cpp:",
       [](Vorn_Handle_s*, QVProgram*) { return QVProgram_Release(nullptr); }},
      {"Vorn_TreeNodeAttachHostPtr", "invalid parameter", "vornTree.cpp:",
       [&host](Vorn_Handle_s*, QVProgram* p) {
         return Vorn_TreeNodeAttachHostPtr(p, E_VORN_HOST_SOURCE_INPUT, 0, &host, 0);
       }},
  };
  QVProgram* program = nullptr;
  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &program));
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
  std::set<std::string> places;
  for (const Case& c : cases) {
    CLogCapture log(QV_LEVEL_ERROR2);
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, c.call(handle, program)) << c.what;
    ASSERT_EQ(1u, log.Stop().size()) << c.what;
    EXPECT_EQ(1, log.Count(c.message)) << c.what;
    const std::string& line = log.Stop()[0].m_kText;
    EXPECT_EQ(0u, line.rfind(c.place, 0)) << c.what << ": " << line;
    places.insert(line.substr(0, line.find(": ")));
  }
  EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), places.size()) << "each check names its own line";
  Vorn_ReleaseHandle(handle);
}

}  // namespace
