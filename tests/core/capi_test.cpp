// Core C API: argument checks, references, program building and binding,
// runs, JSON dump, and saving and loading through streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Bool.h"
#include "DummyCommand.h"
#include "MemoryCopy.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"
#include "Tensors.h"
#include "vorn/QVCore.h"

using namespace QV;

namespace {

// Log lines written while fn runs, every level shown, stderr quiet.
std::vector<CLogEntry> Capture(const std::function<void()>& fn) {
  LogSetStderr(false);
  QVDebug_SetLevel(~0UL);
  LogCaptureStart();
  fn();
  std::vector<CLogEntry> lines = LogCaptureStop();
  QVDebug_SetLevel(7);
  LogSetStderr(true);
  return lines;
}

// Lines at `priority` whose message (after "file:line: ") is `message`.
int Count(const std::vector<CLogEntry>& lines, int priority, const std::string& message) {
  int n = 0;
  const std::string tail = ": " + message + "\n";
  for (const CLogEntry& e : lines) {
    const std::string& t = e.m_kText;
    n += e.m_iPriority == priority && t.size() >= tail.size() && t[0] != '[' &&
         t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
  }
  return n;
}

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "capi_" + std::to_string(getpid()) + "_" + name;
}

// A program made through the C API, released at the end of the test.
class CoreCApi : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_pkProgram) {
      EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(m_pkProgram));
    }
  }
  QVProgram* m_pkProgram = QVProgram_Create(QV_PROGRAM_ANY);
};

// Copies of a caller-sized block (static data, and input tensors in
// bit-true mode) that cannot be allocated give 17 and "out of memory".
TEST_F(CoreCApi, UncopyableSizesGive17AndOutOfMemory) {
  char byte = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"AttachStaticData", [&] { return QVProgram_AttachStaticData(m_pkProgram, &byte, SIZE_MAX); }},
      {"AttachInputTensor, bit-true",
       [&] { return QVProgram_AttachInputTensor(m_pkProgram, 1, &byte, SIZE_MAX, nullptr); }},
  };
  ASSERT_EQ(QV_STATUS_OK, QVConfig_DebugBitTrue(true));
  for (const auto& c : cases) {
    int status = 0;
    std::vector<CLogEntry> lines = Capture([&] { status = c.second(); });
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, status) << c.first;
    EXPECT_EQ(1, Count(lines, LOG_ERROR, "out of memory")) << c.first;
    int slots = -1;
    EXPECT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkProgram, &slots));
    EXPECT_EQ(0, slots) << c.first;
  }
  QVConfig_DebugBitTrue(false);
}

TEST_F(CoreCApi, InvalidArgumentsReturn17WithOneUntaggedErrorAndChangeNothing) {
  QVBool* boolean = QVBool_Create(0);
  QVStream* stream = QVStream_Create();
  int count = 0;
  char* data = nullptr;
  size_t strides[4] = {1, 1, 1, 1};
  char byte = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"QVObject_Release", [] { return QVObject_Release(nullptr); }},
      {"QVBool_Release", [] { return QVBool_Release(nullptr); }},
      {"QVCommand_Release", [] { return QVCommand_Release(nullptr); }},
      {"QVProgram_Release", [] { return QVProgram_Release(nullptr); }},
      {"Run", [] { return QVProgram_Run(nullptr, QV_PROGRAM_ANY); }},
      {"GetCommandCount program", [&] { return QVProgram_GetCommandCount(nullptr, &count); }},
      {"GetCommandCount count", [&] { return QVProgram_GetCommandCount(m_pkProgram, nullptr); }},
      {"DumpJsonFile program", [] { return QVProgram_DumpJsonFile(nullptr, "x.json"); }},
      {"DumpJsonFile path", [&] { return QVProgram_DumpJsonFile(m_pkProgram, nullptr); }},
      {"SetInputHostPtr program", [&] { return QVProgram_SetInputHostPtr(nullptr, 0, &byte); }},
      {"SetInputHostPtr ptr", [&] { return QVProgram_SetInputHostPtr(m_pkProgram, 0, nullptr); }},
      {"SetInputFd program", [] { return QVProgram_SetInputFd(nullptr, 0, 3, false); }},
      {"SetInputFd fd", [&] { return QVProgram_SetInputFd(m_pkProgram, 0, -1, false); }},
      {"SetOutputHostPtr ptr", [&] { return QVProgram_SetOutputHostPtr(m_pkProgram, 0, nullptr); }},
      {"SetOutputFd fd", [&] { return QVProgram_SetOutputFd(m_pkProgram, 0, -2, true); }},
      {"SetBooleanCondition program", [&] { return QVProgram_SetBooleanCondition(nullptr, boolean, 1); }},
      {"SetBooleanCondition condition", [&] { return QVProgram_SetBooleanCondition(m_pkProgram, nullptr, 1); }},
      {"AttachProgram program", [&] { return QVProgram_AttachProgram(nullptr, m_pkProgram); }},
      {"AttachProgram child", [&] { return QVProgram_AttachProgram(m_pkProgram, nullptr); }},
      {"DetachProgram child", [&] { return QVProgram_DetachProgram(m_pkProgram, nullptr); }},
      {"DetachCommand command", [&] { return QVProgram_DetachCommand(m_pkProgram, nullptr); }},
      {"AttachMemoryCopy dst",
       [&] { return QVProgram_AttachMemoryCopy(m_pkProgram, nullptr, &byte, 1, strides, strides, strides); }},
      {"AttachMemoryCopy src",
       [&] { return QVProgram_AttachMemoryCopy(m_pkProgram, &byte, nullptr, 1, strides, strides, strides); }},
      {"AttachUpdateBool boolean", [&] { return QVProgram_AttachUpdateBool(m_pkProgram, nullptr, 1); }},
      {"AttachDummyCommand", [] { return QVProgram_AttachDummyCommand(nullptr); }},
      {"AttachStaticData data", [&] { return QVProgram_AttachStaticData(m_pkProgram, nullptr, 4); }},
      {"AttachStaticData size", [&] { return QVProgram_AttachStaticData(m_pkProgram, &byte, 0); }},
      {"AttachInputTensor ptr", [&] { return QVProgram_AttachInputTensor(m_pkProgram, 1, nullptr, 4, nullptr); }},
      {"AttachInputTensor size", [&] { return QVProgram_AttachInputTensor(m_pkProgram, 1, &byte, 0, nullptr); }},
      {"AttachOutputTensor program", [&] { return QVProgram_AttachOutputTensor(nullptr, 1, &byte, 1, nullptr); }},
      {"QVStream_Release", [] { return QVStream_Release(nullptr); }},
      {"Insert stream", [&] { return QVStream_Insert(nullptr, m_pkProgram); }},
      {"Insert object", [&] { return QVStream_Insert(stream, nullptr); }},
      {"LoadByFile path", [&] { return QVStream_LoadByFile(stream, nullptr); }},
      {"SaveToFile stream", [] { return QVStream_SaveToFile(nullptr, "x.vorn"); }},
      {"LoadByBuffer data", [&] { return QVStream_LoadByBuffer(stream, nullptr, 4); }},
      {"LoadByBuffer length", [&] { return QVStream_LoadByBuffer(stream, "abcd", 0); }},
      {"SaveToBuffer data", [&] { return QVStream_SaveToBuffer(stream, nullptr, &count); }},
      {"SaveToBuffer size", [&] { return QVStream_SaveToBuffer(stream, &data, nullptr); }},
  };
  ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
  for (const auto& c : cases) {
    int status = 0;
    std::vector<CLogEntry> lines = Capture([&] { status = c.second(); });
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, status) << c.first;
    EXPECT_EQ(1, Count(lines, LOG_ERROR, "invalid parameter")) << c.first;
  }
  int slots = -1;
  EXPECT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkProgram, &slots));
  EXPECT_EQ(0, slots);
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(1, QVStream_GetObjectCount(stream));  // the rejected load left the stream alone
  EXPECT_EQ(2, m_pkProgram->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(boolean));
}

TEST_F(CoreCApi, ReferencesOfCreateAttachDetachAndRelease) {
  EXPECT_EQ(1, m_pkProgram->GetReferences());
  QVProgram* child = QVProgram_Create(QV_PROGRAM_EXECUTE);
  EXPECT_EQ(QV_PROGRAM_EXECUTE, child->GetType());
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkProgram, child));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkProgram, child));
  EXPECT_EQ(3, child->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_DetachProgram(m_pkProgram, child));  // every slot holding it
  EXPECT_EQ(1, child->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_DetachProgram(m_pkProgram, child));  // no longer there
  int slots = 0;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkProgram, &slots));
  EXPECT_GE(slots, 2);  // emptied slots still count

  QVBool* condition = QVBool_Create(7);
  EXPECT_TRUE(condition->Get());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetBooleanCondition(child, condition, 5));
  EXPECT_EQ(2, condition->GetReferences());
  EXPECT_TRUE(child->GetExpected());
  QVBool* other = QVBool_Create(0);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetBooleanCondition(child, other, 0));
  EXPECT_EQ(1, condition->GetReferences());  // the former condition was released
  EXPECT_FALSE(child->GetExpected());
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(condition));
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(other));
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(child));
}

TEST_F(CoreCApi, DetachCommandLeavesTheEmptiedSlotCounted) {
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(m_pkProgram));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(m_pkProgram));
  int before = 0;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkProgram, &before));
  QVCommand* first = QVProgram_GetDummyCommand(m_pkProgram);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, m_pkProgram->GetCommand(0).Get());
  EXPECT_EQ(1, first->GetReferences());  // the program holds the only one
  EXPECT_EQ(QV_STATUS_OK, QVProgram_DetachCommand(m_pkProgram, m_pkProgram->GetCommand(0)));
  int after = 0;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_GetCommandCount(m_pkProgram, &after));
  EXPECT_EQ(before, after);
  EXPECT_EQ(nullptr, m_pkProgram->GetCommand(0).Get());
  EXPECT_EQ(m_pkProgram->GetCommand(1).Get(), QVProgram_GetDummyCommand(m_pkProgram));
}

TEST_F(CoreCApi, LookupsAndCastAcceptNull) {
  EXPECT_EQ(nullptr, QVProgram_GetDummyCommand(nullptr));
  EXPECT_FALSE(QVProgram_CheckInputTensors(nullptr));
  EXPECT_EQ(nullptr, QVObject_CastToProgram(nullptr));
  EXPECT_EQ(m_pkProgram, QVObject_CastToProgram(m_pkProgram));
  QVBool* boolean = QVBool_Create(1);
  EXPECT_EQ(nullptr, QVObject_CastToProgram(boolean));
  EXPECT_EQ(QV_STATUS_OK, QVObject_Release(boolean));
  EXPECT_EQ(nullptr, QVProgram_GetDummyCommand(m_pkProgram));
  EXPECT_FALSE(QVProgram_CheckInputTensors(m_pkProgram));
  EXPECT_EQ(0, QVStream_GetObjectCount(nullptr));
  EXPECT_EQ(nullptr, QVStream_GetObjectOwnership(nullptr, 0));
}

TEST_F(CoreCApi, TensorsGoToTheFirstSetOfTheTreeAndBindById) {
  QVProgram* child = QVProgram_Create(QV_PROGRAM_ANY);
  int input[4] = {1, 2, 3, 4};
  float output[2] = {};
  int fd = 9;
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachInputTensor(child, 1, input, sizeof(input), nullptr));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkProgram, child));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachInputTensor(m_pkProgram, 2, input + 2, 8, &fd));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachOutputTensor(m_pkProgram, 5, output, sizeof(output), nullptr));
  EXPECT_TRUE(QVProgram_CheckInputTensors(m_pkProgram));

  auto* set = static_cast<CInputTensors*>(child->GetCommand(0).Get());
  ASSERT_NE(nullptr, set->As<CInputTensors>());
  EXPECT_EQ(2u, set->GetDynamicData().size());  // added to the nested set, no second one
  std::vector<CObject*> sets;
  m_pkProgram->GetAllObjectsByNameRTTI(sets, nullptr, &CInputTensors::ms_kRTTI, false);
  EXPECT_EQ(1u, sets.size());
  EXPECT_EQ(&fd, set->GetData(2)->GetFdPtr());

  char bound[8];
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetInputHostPtr(m_pkProgram, 2, bound));
  EXPECT_EQ(bound, set->GetData(2)->GetHostPtr());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetInputFd(m_pkProgram, 1, 0, true));
  EXPECT_EQ(0, set->GetData(1)->GetFd());
  EXPECT_TRUE(set->GetData(1)->IsProtected());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetOutputHostPtr(m_pkProgram, 5, bound));
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetOutputFd(m_pkProgram, 5, 4, false));
  auto* out = static_cast<COutputTensors*>(
      m_pkProgram->GetObjectByNameRTTI(nullptr, &COutputTensors::ms_kRTTI, false));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(bound, out->GetData(5)->GetHostPtr());
  EXPECT_EQ(4, out->GetData(5)->GetFd());

  // Unknown ids and missing sets: 28 with the set's message, nothing added.
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* message;
  };
  QVProgram* empty = QVProgram_Create(QV_PROGRAM_ANY);
  const std::vector<Case> missing = {
      {"input id", [&] { return QVProgram_SetInputHostPtr(m_pkProgram, 3, bound); }, "InputTensors not found"},
      {"input fd id", [&] { return QVProgram_SetInputFd(m_pkProgram, 3, 1, false); }, "InputTensors not found"},
      {"output id", [&] { return QVProgram_SetOutputHostPtr(m_pkProgram, 1, bound); }, "OutputTensors not found"},
      {"output fd id", [&] { return QVProgram_SetOutputFd(m_pkProgram, 6, 1, false); }, "OutputTensors not found"},
      {"no input set", [&] { return QVProgram_SetInputHostPtr(empty, 1, bound); }, "InputTensors not found"},
      {"no output set", [&] { return QVProgram_SetOutputFd(empty, 1, 1, false); }, "OutputTensors not found"},
  };
  for (const Case& c : missing) {
    int status = 0;
    std::vector<CLogEntry> lines = Capture([&] { status = c.call(); });
    EXPECT_EQ(QV_STATUS_NO_TENSORS, status) << c.what;
    EXPECT_EQ(1, Count(lines, LOG_ERROR, c.message)) << c.what;
  }
  EXPECT_EQ(2u, set->GetDynamicData().size());
  EXPECT_EQ(1u, out->GetDynamicData().size());
  EXPECT_FALSE(QVProgram_CheckInputTensors(empty));
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(empty));
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(child));
}

TEST_F(CoreCApi, AttachedDataCommandsRecordTheirArguments) {
  const char bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachStaticData(m_pkProgram, bytes, sizeof(bytes)));
  char dst[4];
  size_t dstStride[4] = {4, 4, 4, 4}, srcStride[4] = {2, 2, 2, 2}, dims[4] = {1, 1, 1, 1};
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachMemoryCopy(m_pkProgram, dst, bytes, 2, dstStride, srcStride, dims));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachMemoryCopy(m_pkProgram, dst, bytes, 3, nullptr, nullptr, nullptr));

  auto* data = m_pkProgram->GetCommand(0)->As<CStaticData>();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(1, data->GetReferences());
  ASSERT_EQ(sizeof(bytes), data->GetDataSize());
  EXPECT_EQ(0, std::memcmp(bytes, data->GetData(), sizeof(bytes)));
  EXPECT_EQ(bytes, data->GetPtr());
  auto* copy = m_pkProgram->GetCommand(1)->As<CMemoryCopy>();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(dst, copy->GetDst());
  EXPECT_EQ(2u, copy->GetCopyLength());
  EXPECT_EQ(2u, copy->GetSrcStride()[3]);
  auto* zeros = m_pkProgram->GetCommand(2)->As<CMemoryCopy>();
  ASSERT_NE(nullptr, zeros);
  EXPECT_EQ(0u, zeros->GetDimension()[0]);
}

TEST_F(CoreCApi, RunLogsTheBuildVersionAndHonoursStagesAndConditions) {
  QVBool* flag = QVBool_Create(0);
  QVBool* gate = QVBool_Create(0);
  QVProgram* execute = QVProgram_Create(QV_PROGRAM_EXECUTE);
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachUpdateBool(execute, flag, 1));
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkProgram, execute));
  EXPECT_EQ(2, flag->GetReferences());  // the caller's and the update command's
  int status = -1;
  std::vector<CLogEntry> lines = Capture([&] { status = QVProgram_Run(m_pkProgram, QV_PROGRAM_INIT); });
  EXPECT_EQ(QV_STATUS_OK, status);
  EXPECT_EQ(1, Count(lines, LOG_WARN, "LIBRARY_BUILD_VERSION (Vorn-1.0.0.96ea6d0_2020082018)"));
  EXPECT_FALSE(flag->Get());

  ASSERT_EQ(QV_STATUS_OK, QVProgram_SetBooleanCondition(execute, gate, 1));
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Run(m_pkProgram, QV_PROGRAM_EXECUTE));
  EXPECT_FALSE(flag->Get());  // the gate is closed
  gate->Set(true);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Run(m_pkProgram, QV_PROGRAM_EXECUTE));
  EXPECT_TRUE(flag->Get());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(execute));
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(gate));
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(flag));
}

// A command that counts its runs and returns a set status.
class CStatusCommand : public CCommand {
 public:
  explicit CStatusCommand(int status) : m_iStatus(status) {}
  using CCommand::Run;
  int Run(QVProgramType, CContextLocal*) override {
    ++m_iRuns;
    return m_iStatus;
  }
  int m_iStatus;
  int m_iRuns = 0;
};

TEST_F(CoreCApi, RunReturnsTheFirstFailingStatusUnchanged) {
  CPointer<CStatusCommand> ok(new CStatusCommand(QV_STATUS_OK)), fails(new CStatusCommand(42)),
      after(new CStatusCommand(QV_STATUS_OK));
  for (CCommand* c : {ok.Get(), fails.Get(), after.Get()}) ASSERT_EQ(QV_STATUS_OK, m_pkProgram->AttachCommand(c));
  int status = 0;
  Capture([&] { status = QVProgram_Run(m_pkProgram, QV_PROGRAM_ANY); });
  EXPECT_EQ(42, status);
  EXPECT_EQ(1, ok->m_iRuns);
  EXPECT_EQ(1, fails->m_iRuns);
  EXPECT_EQ(0, after->m_iRuns);
}

TEST_F(CoreCApi, DumpJsonFileWritesTheTreeOr27) {
  ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(m_pkProgram));
  const std::string path = TempPath("dump.json");
  ASSERT_EQ(QV_STATUS_OK, QVProgram_DumpJsonFile(m_pkProgram, path.c_str()));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("CDummyCommand"));
  EXPECT_NE(std::string::npos, text.str().find("CProgram"));
  std::remove(path.c_str());
  int status = 0;
  Capture([&] { status = QVProgram_DumpJsonFile(m_pkProgram, (path + ".missing/dir/x.json").c_str()); });
  EXPECT_EQ(QV_STATUS_JSON_SAVE_FAILED, status);
}

TEST_F(CoreCApi, StreamInsertTwiceKeepsOneReference) {
  QVStream* stream = QVStream_Create();
  EXPECT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
  EXPECT_EQ(QV_STATUS_STREAM_FAILED, QVStream_Insert(stream, m_pkProgram));
  EXPECT_EQ(2, m_pkProgram->GetReferences());
  EXPECT_EQ(1, QVStream_GetObjectCount(stream));
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
  EXPECT_EQ(1, m_pkProgram->GetReferences());
}

TEST_F(CoreCApi, OwnershipMovesTopLevelObjectsOutOneByOne) {
  QVStream* stream = QVStream_Create();
  QVBool* boolean = QVBool_Create(1);
  ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
  ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, boolean));
  EXPECT_EQ(QV_STATUS_OK, QVBool_Release(boolean));  // the stream keeps it alive
  for (int index : {-1, 2}) EXPECT_EQ(nullptr, QVStream_GetObjectOwnership(stream, index));
  EXPECT_EQ(2, QVStream_GetObjectCount(stream));

  QVObject* first = QVStream_GetObjectOwnership(stream, 0);
  EXPECT_EQ(m_pkProgram, first);
  EXPECT_EQ(2, first->GetReferences());  // the fixture's and the handed-out one
  EXPECT_EQ(1, QVStream_GetObjectCount(stream));
  QVObject* second = QVStream_GetObjectOwnership(stream, 0);
  EXPECT_EQ(boolean, second);
  EXPECT_EQ(1, second->GetReferences());
  EXPECT_EQ(nullptr, QVStream_GetObjectOwnership(stream, 0));
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));  // releases nothing it handed out
  EXPECT_EQ(1, second->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, QVObject_Release(second));
  EXPECT_EQ(QV_STATUS_OK, QVObject_Release(first));
}

// Saves the fixture program through the C API, loads it back, and returns the copy (+1).
class CoreCApiStream : public CoreCApi {
 protected:
  void SetUp() override {
    m_pkFlag = QVBool_Create(0);
    QVProgram* gated = QVProgram_Create(QV_PROGRAM_EXECUTE);
    ASSERT_EQ(QV_STATUS_OK, QVProgram_SetBooleanCondition(gated, m_pkFlag, 0));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachUpdateBool(gated, m_pkFlag, 1));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachProgram(m_pkProgram, gated));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_Release(gated));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(m_pkProgram));
    const char bytes[3] = {7, 8, 9};
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachStaticData(m_pkProgram, bytes, sizeof(bytes)));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachInputTensor(m_pkProgram, 4, bytes, sizeof(bytes), nullptr));
  }
  void TearDown() override {
    EXPECT_EQ(QV_STATUS_OK, QVBool_Release(m_pkFlag));
    CoreCApi::TearDown();
  }
  // The loaded copy's single top-level program, owned by the caller.
  static QVProgram* TakeProgram(QVStream* stream) {
    EXPECT_EQ(1, QVStream_GetObjectCount(stream));
    QVObject* object = QVStream_GetObjectOwnership(stream, 0);
    QVProgram* program = QVObject_CastToProgram(object);
    EXPECT_NE(nullptr, program);
    EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
    if (!program && object) QVObject_Release(object);
    return program;
  }
  // The loaded tree behaves as the original: gated update, tensors, data.
  static void ExpectSameTree(QVProgram* program) {
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(QVProgram_CheckInputTensors(program));
    EXPECT_NE(nullptr, QVProgram_GetDummyCommand(program));
    auto* gated = program->GetCommand(0)->As<CProgram>();
    ASSERT_NE(nullptr, gated);
    ASSERT_NE(nullptr, gated->GetCondition());
    EXPECT_EQ(QV_STATUS_OK, QVProgram_Run(program, QV_PROGRAM_EXECUTE));
    EXPECT_TRUE(gated->GetCondition()->Get());
    char host[3];
    EXPECT_EQ(QV_STATUS_OK, QVProgram_SetInputHostPtr(program, 4, host));
  }
  QVBool* m_pkFlag = nullptr;
};

TEST_F(CoreCApiStream, SaveAndLoadThroughABuffer) {
  QVStream* stream = QVStream_Create();
  ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
  char* data = nullptr;
  int size = 0;
  ASSERT_EQ(QV_STATUS_OK, QVStream_SaveToBuffer(stream, &data, &size));
  ASSERT_NE(nullptr, data);
  char* body = nullptr;
  int expected = 0;
  ASSERT_EQ(1, stream->Save(body, expected));
  ASSERT_EQ(expected, size);  // exactly the body, no file header
  EXPECT_EQ(0, std::memcmp(body, data, static_cast<size_t>(size)));
  delete[] body;
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));

  QVStream* loaded = QVStream_Create();
  ASSERT_EQ(QV_STATUS_OK, QVStream_LoadByBuffer(loaded, data, size));
  std::free(data);
  QVProgram* copy = TakeProgram(loaded);
  ExpectSameTree(copy);
  EXPECT_EQ(1, copy->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(copy));
  EXPECT_FALSE(m_pkFlag->Get());  // the original's boolean was not touched
}

TEST_F(CoreCApiStream, SaveAndLoadThroughAFile) {
  const std::string path = TempPath("tree.vorn");
  QVStream* stream = QVStream_Create();
  ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
  ASSERT_EQ(QV_STATUS_OK, QVStream_SaveToFile(stream, path.c_str()));
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));

  QVStream* loaded = QVStream_Create();
  ASSERT_EQ(QV_STATUS_OK, QVStream_LoadByFile(loaded, path.c_str()));
  QVProgram* copy = TakeProgram(loaded);
  ExpectSameTree(copy);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_Release(copy));
  std::remove(path.c_str());
}

TEST_F(CoreCApiStream, StreamFailuresReturn16) {
  QVStream* stream = QVStream_Create();
  const std::string missing = TempPath("missing.vorn");
  const char garbage[6] = {'Q', 'V', 0, 0, 0, 9};
  Capture([&] {
    EXPECT_EQ(QV_STATUS_STREAM_FAILED, QVStream_LoadByFile(stream, missing.c_str()));
    EXPECT_EQ(QV_STATUS_STREAM_FAILED, QVStream_LoadByBuffer(stream, garbage, sizeof(garbage)));
    EXPECT_EQ(QV_STATUS_STREAM_FAILED, QVStream_LoadByBuffer(stream, garbage, -1));
    ASSERT_EQ(QV_STATUS_OK, QVStream_Insert(stream, m_pkProgram));
    EXPECT_EQ(QV_STATUS_STREAM_FAILED, QVStream_SaveToFile(stream, (missing + ".dir/x.vorn").c_str()));
  });
  EXPECT_EQ(0, QVStream_GetObjectCount(nullptr));
  EXPECT_EQ(QV_STATUS_OK, QVStream_Release(stream));
  EXPECT_EQ(1, m_pkProgram->GetReferences());
}

}  // namespace
