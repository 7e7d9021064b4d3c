// Every C function that takes an object identifies it before it uses it: an
// object of another kind (a stream, a handle, a program where a stream is
// expected) or of another class is refused like a null one, and nothing is
// run, attached, pushed, released or written. Each row runs in a child
// process of its own, so that a row that crashes fails alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Bool.h"
#include "DummyCommand.h"
#include "Program.h"
#include "Stream.h"
#include "cl/CommandTestUtil.h"
#include "vorn/QVCL.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

namespace {

using vorn_test::CLogCapture;
using vorn_test::Fake;

// What a row did in a child process: empty when it held, else how it ended
// (the child writes its own reason, or the sanitizer's report, to stderr).
std::string InChild(const std::function<std::string()>& row) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    std::string failure;
    QV::LogSetStderr(false);  // the library's lines; a sanitizer's report still shows
    {
      CLogCapture log;
      failure = row();
    }
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(nullptr);
    ::_exit(failure.empty() ? 0 : 1);
  }
  if (pid < 0) return "no child process";
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "lost the child process";
  if (WIFSIGNALED(status)) return "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
  if (WEXITSTATUS(status) != 0) return "failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  return "";
}

// An object passed in the place of another: of another kind, or an object
// of the CObject family of another class.
struct Wrong {
  const char* what;
  void* object;
  bool sameFamily;
};

// A call with the wrong object in one place, and what it gives for an
// object of another kind and of another class. Pointer, bool and count
// results are given as numbers (0 for null).
struct Row {
  const char* call;
  std::function<long(void*)> run;
  long refusedKind = QV_STATUS_INVALID_ARGUMENT;
  long refusedClass = QV_STATUS_INVALID_ARGUMENT;
};

// One place of the C APIs (a program, a stream, ...): the objects that do
// not belong there and the calls that take one there.
struct Place {
  const char* name;
  std::vector<Wrong> wrong;
  std::vector<Row> rows;
};

long Ptr(const void* p) { return p ? 1 : 0; }

// The objects every row may touch, and how they stand before it.
class ClassCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    QVConfig_EnableRecord(true);
    m_program = QVProgram_Create(QV_PROGRAM_ANY);
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(m_program));
    m_commands = m_program->GetCommandCount();
    m_boolean = QVBool_Create(1);
    m_command = new QV::CDummyCommand;
    m_command->IncrementReferences();
    m_held = QVProgram_Create(QV_PROGRAM_ANY);
    m_stream = QVStream_Create();
    ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(m_stream, m_held));
    ASSERT_EQ(QV_STATUS_OK, QVStream_SaveToFile(m_stream, m_saved.c_str()));
    ASSERT_EQ(QV_STATUS_OK, QVStream_SaveToBuffer(m_stream, &m_body, &m_bodySize));
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_handle));
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &m_node));
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(m_handle, m_node));
  }
  void TearDown() override {
    Vorn_ReleaseHandle(m_handle);
    QVStream_Release(m_stream);
    QVProgram_Release(m_held);
    QVCommand_Release(m_command);
    QVBool_Release(m_boolean);
    QVProgram_Release(m_program);
    std::free(m_body);
  }

  // What a refused call changed; empty when nothing.
  std::string Changed() {
    std::string changed;
    auto expect = [&changed](bool held, const char* what) {
      if (!held) changed += std::string(" ") + what;
    };
    expect(QV::ReadKind(m_program) == QV::EKind::OBJECT && QV::ReadKind(m_boolean) == QV::EKind::OBJECT &&
               QV::ReadKind(m_command) == QV::EKind::OBJECT && QV::ReadKind(m_stream) == QV::EKind::STREAM &&
               QV::ReadKind(m_handle) == QV::EKind::HANDLE,
           "kinds");
    expect(m_program->GetCommandCount() == m_commands, "commands");
    expect(m_program->GetReferences() == 1 && m_boolean->GetReferences() == 1 &&
               m_command->GetReferences() == 1 && m_held->GetReferences() == 2 && m_node->GetReferences() == 1,
           "references");
    expect(m_program->GetCondition() == nullptr, "condition");
    expect(QVProgramStack_GetTop() == nullptr, "stack");
    expect(m_stream->GetObjectCount() == 1, "stream");
    int nodes = -1;
    expect(Vorn_GetTreeNodeCount(m_handle, &nodes) == QV_STATUS_OK && nodes == 1, "tree nodes");
    return changed;
  }

  // Runs every row of the place with every wrong object.
  void Check(const Place& place) {
    for (const Row& row : place.rows) {
      for (const Wrong& wrong : place.wrong) {
        const long refused = wrong.sameFamily ? row.refusedClass : row.refusedKind;
        const std::string failure = InChild([&]() -> std::string {
          const long result = row.run(wrong.object);
          if (result != refused) return "result " + std::to_string(result);
          const std::string changed = Changed();
          return changed.empty() ? "" : "changed:" + changed;
        });
        EXPECT_EQ("", failure) << row.call << " with a " << wrong.what << " as " << place.name;
      }
    }
  }

  QVProgram* m_program = nullptr;
  int m_commands = 0;
  QVBool* m_boolean = nullptr;
  QV::CDummyCommand* m_command = nullptr;
  QVProgram* m_held = nullptr;
  QVStream* m_stream = nullptr;
  Vorn_Handle_s* m_handle = nullptr;
  QVProgram* m_node = nullptr;
  const std::string m_saved = ::testing::TempDir() + "classcheck.vorn";
  char* m_body = nullptr;
  int m_bodySize = 0;
};

template <class T>
T* As(void* object) {
  return static_cast<T*>(object);
}

TEST_F(ClassCheck, WrongProgramIsRefusedAndChangesNothing) {
  int host = 0;
  size_t strides[4] = {1, 1, 1, 1};
  const Vorn_CopyDesc_s desc = {4, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  const cl_command_queue queue = Fake<cl_command_queue>(0x30);
  const std::string json = ::testing::TempDir() + "classcheck.json";
  const std::string dir = ::testing::TempDir();
  auto P = As<QVProgram>;
  const long ForHandleApi = QV_STATUS_NOT_A_PROGRAM;
  Place place{"program",
              {{"bool", m_boolean, true},
               {"dummy command", m_command, true},
               {"stream", m_stream, false},
               {"handle", m_handle, false}},
              {
                  {"QVProgram_Release", [&](void* w) { return QVProgram_Release(P(w)); }},
                  {"QVObject_CastToProgram", [&](void* w) { return Ptr(QVObject_CastToProgram(As<QVObject>(w))); }, 0, 0},
                  {"QVProgram_Run", [&](void* w) { return QVProgram_Run(P(w), QV_PROGRAM_ANY); }},
                  {"QVProgram_GetCommandCount",
                   [&](void* w) {
                     int count = -1;
                     const int status = QVProgram_GetCommandCount(P(w), &count);
                     return count == -1 ? status : -1L;
                   }},
                  {"QVProgram_DumpJsonFile", [&](void* w) { return QVProgram_DumpJsonFile(P(w), json.c_str()); }},
                  {"QVProgram_SetInputHostPtr", [&](void* w) { return QVProgram_SetInputHostPtr(P(w), 0, &host); }},
                  {"QVProgram_SetInputFd", [&](void* w) { return QVProgram_SetInputFd(P(w), 0, 1, false); }},
                  {"QVProgram_SetOutputHostPtr", [&](void* w) { return QVProgram_SetOutputHostPtr(P(w), 0, &host); }},
                  {"QVProgram_SetOutputFd", [&](void* w) { return QVProgram_SetOutputFd(P(w), 0, 1, false); }},
                  {"QVProgram_GetDummyCommand", [&](void* w) { return Ptr(QVProgram_GetDummyCommand(P(w))); }, 0, 0},
                  {"QVProgram_CheckInputTensors", [&](void* w) { return long{QVProgram_CheckInputTensors(P(w))}; }, 0, 0},
                  {"QVProgram_SetBooleanCondition",
                   [&](void* w) { return QVProgram_SetBooleanCondition(P(w), m_boolean, 1); }},
                  {"QVProgram_AttachProgram program", [&](void* w) { return QVProgram_AttachProgram(P(w), m_program); }},
                  {"QVProgram_AttachProgram child", [&](void* w) { return QVProgram_AttachProgram(m_program, P(w)); }},
                  {"QVProgram_DetachProgram program", [&](void* w) { return QVProgram_DetachProgram(P(w), m_program); }},
                  {"QVProgram_DetachProgram child", [&](void* w) { return QVProgram_DetachProgram(m_program, P(w)); }},
                  {"QVProgram_DetachCommand", [&](void* w) { return QVProgram_DetachCommand(P(w), m_command); }},
                  {"QVProgram_AttachMemoryCopy",
                   [&](void* w) { return QVProgram_AttachMemoryCopy(P(w), &host, &host, 1, strides, strides, strides); }},
                  {"QVProgram_AttachUpdateBool", [&](void* w) { return QVProgram_AttachUpdateBool(P(w), m_boolean, 1); }},
                  {"QVProgram_AttachDummyCommand", [&](void* w) { return QVProgram_AttachDummyCommand(P(w)); }},
                  {"QVProgram_AttachStaticData", [&](void* w) { return QVProgram_AttachStaticData(P(w), &host, 4); }},
                  {"QVProgram_AttachInputTensor",
                   [&](void* w) { return QVProgram_AttachInputTensor(P(w), 0, &host, 4, nullptr); }},
                  {"QVProgram_AttachOutputTensor",
                   [&](void* w) { return QVProgram_AttachOutputTensor(P(w), 0, &host, 4, nullptr); }},
                  {"QVProgramStack_Push", [&](void* w) { return QVProgramStack_Push(P(w)); }},
                  {"QVUtils_DumpCLProgramSources",
                   [&](void* w) { return QVUtils_DumpCLProgramSources(P(w), "n", dir.c_str()); }},
                  {"QVUtils_MoveCommandsFrom source", [&](void* w) { return QVUtils_MoveCommandsFrom(m_program, P(w), nullptr); }},
                  {"QVUtils_MoveCommandsFrom destination",
                   [&](void* w) { return QVUtils_MoveCommandsFrom(P(w), m_program, nullptr); }},
                  {"QVProgram_AttachCLFinish", [&](void* w) { return QVProgram_AttachCLFinish(P(w), queue); }},
                  {"QVProgram_GetCLContext", [&](void* w) { return Ptr(QVProgram_GetCLContext(P(w))); }, 0, 0},
                  {"QVProgram_GetCLCommandQueue", [&](void* w) { return Ptr(QVProgram_GetCLCommandQueue(P(w))); }, 0, 0},
                  {"QVProgram_ReplaceWithCLCreateProgramWithBinary",
                   [&](void* w) { return QVProgram_ReplaceWithCLCreateProgramWithBinary(P(w)); }},
                  {"Vorn_AttachclFinish", [&](void* w) { return Vorn_AttachclFinish(P(w), queue); }},
                  {"Vorn_AttachclSetKernelArg",
                   [&](void* w) { return Vorn_AttachclSetKernelArg(P(w), Fake<cl_kernel>(0x40), 0, sizeof host, &host); }},
                  {"Vorn_TreeNodeRelease", [&](void* w) { return Vorn_TreeNodeRelease(P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeAttachNode", [&](void* w) { return Vorn_TreeNodeAttachNode(P(w), m_command); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeDeAttachNode", [&](void* w) { return Vorn_TreeNodeDeAttachNode(P(w), m_command); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeAttachHostPtr",
                   [&](void* w) { return Vorn_TreeNodeAttachHostPtr(P(w), E_VORN_HOST_SOURCE_INPUT, 0, &host, 4); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeAttachStaticData", [&](void* w) { return Vorn_TreeNodeAttachStaticData(P(w), &host, 4); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeAttachDataCopy",
                   [&](void* w) { return Vorn_TreeNodeAttachDataCopy(P(w), 0, &host, &host, &desc); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodeAttachCommands 0 program",
                   [&](void* w) { return Vorn_TreeNodeAttachCommands(P(w), 0, m_program); }, QV_STATUS_INVALID_ARGUMENT,
                   ForHandleApi},
                  {"Vorn_TreeNodeAttachCommands 1 program",
                   [&](void* w) { return Vorn_TreeNodeAttachCommands(P(w), 1, m_program); }, QV_STATUS_INVALID_ARGUMENT,
                   ForHandleApi},
                  {"Vorn_TreeNodeAttachCommands 0 other",
                   [&](void* w) { return Vorn_TreeNodeAttachCommands(m_program, 0, P(w)); }, QV_STATUS_INVALID_ARGUMENT,
                   ForHandleApi},
                  {"Vorn_TreeNodeAttachCommands 1 other",
                   [&](void* w) { return Vorn_TreeNodeAttachCommands(m_program, 1, P(w)); }, QV_STATUS_INVALID_ARGUMENT,
                   ForHandleApi},
                  {"Vorn_TreeNodeDumpJsonFile", [&](void* w) { return Vorn_TreeNodeDumpJsonFile(P(w), json.c_str()); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_TreeNodePushStack", [&](void* w) { return Vorn_TreeNodePushStack(P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_SetHostPtr",
                   [&](void* w) { return Vorn_SetHostPtr(m_handle, P(w), E_VORN_HOST_SOURCE_INPUT, 0, &host); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_SetFd", [&](void* w) { return Vorn_SetFd(m_handle, P(w), E_VORN_HOST_SOURCE_INPUT, 0, 1, false); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_Run", [&](void* w) { return Vorn_Run(m_handle, QV_PROGRAM_EXECUTE, P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_Reset", [&](void* w) { return Vorn_Reset(m_handle, P(w)); }, QV_STATUS_INVALID_ARGUMENT,
                   ForHandleApi},
                  {"Vorn_InsertTreeNode", [&](void* w) { return Vorn_InsertTreeNode(m_handle, P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_RemoveTreeNode", [&](void* w) { return Vorn_RemoveTreeNode(m_handle, P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
                  {"Vorn_CheckDriverCompatibility", [&](void* w) { return Vorn_CheckDriverCompatibility(m_handle, P(w)); },
                   QV_STATUS_INVALID_ARGUMENT, ForHandleApi},
              }};
  Check(place);
}

TEST_F(ClassCheck, WrongStreamIsRefusedAndChangesNothing) {
  const std::string copy = ::testing::TempDir() + "classcheck-copy.vorn";
  auto S = As<QVStream>;
  Place place{"stream",
              {{"program", m_program, false}, {"bool", m_boolean, false}, {"handle", m_handle, false}},
              {
                  {"QVStream_Release", [&](void* w) { return QVStream_Release(S(w)); }},
                  {"QVStream_Insert", [&](void* w) { return QVStream_Insert(S(w), m_boolean); }},
                  {"QVStream_LoadByFile", [&](void* w) { return QVStream_LoadByFile(S(w), m_saved.c_str()); }},
                  {"QVStream_SaveToFile", [&](void* w) { return QVStream_SaveToFile(S(w), copy.c_str()); }},
                  {"QVStream_LoadByBuffer", [&](void* w) { return QVStream_LoadByBuffer(S(w), m_body, m_bodySize); }},
                  {"QVStream_SaveToBuffer",
                   [&](void* w) {
                     char* data = nullptr;
                     int size = -1;
                     const int status = QVStream_SaveToBuffer(S(w), &data, &size);
                     return data == nullptr && size == -1 ? status : -1L;
                   }},
                  {"QVStream_GetObjectCount", [&](void* w) { return long{QVStream_GetObjectCount(S(w))}; }, 0},
                  {"QVStream_GetObjectOwnership", [&](void* w) { return Ptr(QVStream_GetObjectOwnership(S(w), 0)); }, 0},
              }};
  Check(place);
}

// The other places that take a typed object: a boolean, a command, any
// object, and a handle (which keeps its check against the handle table).
TEST_F(ClassCheck, WrongObjectInTheOtherPlacesIsRefusedAndChangesNothing) {
  const std::string copy = ::testing::TempDir() + "classcheck-copy.vorn";
  auto B = As<QVBool>;
  auto C = As<QVCommand>;
  auto H = As<Vorn_Handle_s>;
  const Place places[] = {
      {"bool",
       {{"program", m_program, true}, {"stream", m_stream, false}, {"handle", m_handle, false}},
       {
           {"QVBool_Release", [&](void* w) { return QVBool_Release(B(w)); }},
           {"QVProgram_SetBooleanCondition", [&](void* w) { return QVProgram_SetBooleanCondition(m_program, B(w), 1); }},
           {"QVProgram_AttachUpdateBool", [&](void* w) { return QVProgram_AttachUpdateBool(m_program, B(w), 1); }},
       }},
      {"command",
       {{"bool", m_boolean, true}, {"stream", m_stream, false}, {"handle", m_handle, false}},
       {
           {"QVCommand_Release", [&](void* w) { return QVCommand_Release(C(w)); }},
           {"QVProgram_DetachCommand", [&](void* w) { return QVProgram_DetachCommand(m_program, C(w)); }},
           {"Vorn_TreeNodeAttachNode", [&](void* w) { return Vorn_TreeNodeAttachNode(m_program, C(w)); }},
           {"Vorn_TreeNodeDeAttachNode", [&](void* w) { return Vorn_TreeNodeDeAttachNode(m_program, C(w)); }},
       }},
      {"object",
       {{"stream", m_stream, false}, {"handle", m_handle, false}},
       {
           {"QVObject_Release", [&](void* w) { return QVObject_Release(As<QVObject>(w)); }},
           {"QVStream_Insert", [&](void* w) { return QVStream_Insert(m_stream, As<QVObject>(w)); }},
       }},
      {"handle",
       {{"program", m_program, false}, {"bool", m_boolean, false}, {"stream", m_stream, false}},
       {
           {"Vorn_ReleaseHandle", [&](void* w) { return Vorn_ReleaseHandle(H(w)); }, QV_STATUS_NO_HANDLE},
           {"Vorn_InsertTreeNode", [&](void* w) { return Vorn_InsertTreeNode(H(w), m_program); }, QV_STATUS_NO_HANDLE},
           {"Vorn_SaveToFile", [&](void* w) { return Vorn_SaveToFile(H(w), copy.c_str()); }, QV_STATUS_NO_HANDLE},
           {"Vorn_Run", [&](void* w) { return Vorn_Run(H(w), QV_PROGRAM_EXECUTE, m_node); }, QV_STATUS_NO_HANDLE},
       }},
  };
  for (const Place& place : places) Check(place);
}

}  // namespace
