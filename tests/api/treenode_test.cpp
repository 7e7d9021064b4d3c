/*
 * Drives the Vorn_ entry points that build program trees, keep them in handles, and save and load
 * them, and checks statuses, log lines and reference counts. The base fixture gives a test one
 * program and one handle and releases both afterwards; a test that releases the handle itself must
 * null the member first. The derived fixture adds helpers that write a filled handle out and read
 * it back into a second one. Ownership is the thread through these tests: a handle takes over one
 * reference per inserted program, and counts are read before and after to show who holds what.
 * Some tests also write to the handle's treeNodes directly, to plant contexts or states the entry
 * points refuse to make.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AndroidLog.h"
#include "Bool.h"
#include "Config.h"
#include "ContextTls.h"
#include "Log.h"
#include "MemoryCopy.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"
#include "Tensors.h"
#include "api/handle.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/CLRetainRelease.h"
#include "vorn/vorn.h"

namespace {

using QV::CLogEntry;
using QV::CProgram;

// Captures the log lines of a call.
std::vector<CLogEntry> Capture(const std::function<void()>& fn) {
  // Stderr is silenced for the duration of fn, and it is switched on afterwards whatever its state
  // was before. The debug mask is saved and restored. With the mask at 0x3f verbose lines get
  // through, which the status table below relies on.
  QV::LogSetStderr(false);
  unsigned long mask = QV::GetDebugMask();
  QVDebug_SetLevel(0x3f);
  QV::LogCaptureStart();
  fn();
  auto lines = QV::LogCaptureStop();
  QVDebug_SetLevel(mask);
  QV::LogSetStderr(true);
  return lines;
}

// Adds each comparison as 0 or 1, so entries of a priority other than LOG_ERROR do not count.
int CountErrors(const std::vector<CLogEntry>& lines) {
  int n = 0;
  for (const CLogEntry& e : lines) n += e.m_iPriority == QV::LOG_ERROR;
  return n;
}

// Fixture with one program, on which the fixture owns a reference, and one empty handle. The two
// are not connected: a test that wants the program in the handle inserts it.
class TreeNodeTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body but not TearDown, so the members start as null and
  // TearDown tests the handle before releasing it.
  void SetUp() override {
    ASSERT_EQ(Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &m_pkProgram), QV_STATUS_OK);
    ASSERT_EQ(Vorn_CreateHandle(&m_pkHandle), QV_STATUS_OK);
  }
  // The handle goes first and gives back the references it took over; the release of the program
  // then returns the fixture's own one. A null handle means that the test has already released it.
  void TearDown() override {
    if (m_pkHandle) {
      EXPECT_EQ(Vorn_ReleaseHandle(m_pkHandle), QV_STATUS_OK);
    }
    EXPECT_EQ(Vorn_TreeNodeRelease(m_pkProgram), QV_STATUS_OK);
    // The configuration outlives the test, and the stack test switches recording off. Without this
    // line later pushes in the same process would fail with QV_STATUS_RECORDING_OFF.
    QV::CConfig::GetInstance().m_bRecordEnable = true;
  }
  // A new program whose only reference the handle takes over.
  CProgram* InsertNew() {
    // The returned pointer is borrowed: it stays valid as long as the handle holds the program. A
    // caller that needs it longer takes its own reference, as the release test does with a
    // CPointer.
    CProgram* p = nullptr;
    EXPECT_EQ(Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &p), QV_STATUS_OK);
    EXPECT_EQ(Vorn_InsertTreeNode(m_pkHandle, p), QV_STATUS_OK);
    return p;
  }
  int Count() {
    // Starts at -1 so that a call that fails without writing cannot pass for an empty handle.
    int n = -1;
    EXPECT_EQ(Vorn_GetTreeNodeCount(m_pkHandle, &n), QV_STATUS_OK);
    return n;
  }

  // The fixture's reference is its own. A test that inserts this program calls IncrementReferences
  // first, because the handle takes one over and TearDown still releases one.
  CProgram* m_pkProgram = nullptr;
  // Set to null by tests that release the handle themselves; a second release would return
  // QV_STATUS_NO_HANDLE and fail TearDown.
  Vorn_Handle_s* m_pkHandle = nullptr;
};

// Every function logs its name first, then checks the handle (18, silent),
// null or out-of-range arguments (17, "invalid parameter"), and the class (19, silent).
TEST_F(TreeNodeTest, ChecksRunInOrderWithTheirStatusAndMessage) {
  // This object lives on the stack, so the extra reference below is kept for good: a call that
  // takes and drops a reference then cannot bring the count to zero and delete it.
  QV::CStaticData data;
  data.IncrementReferences();
  // The static_cast comes first so that the address is that of the CObject base, through which the
  // class check can find out that this is no program.
  QVProgram* notProgram = reinterpret_cast<QVProgram*>(static_cast<QV::CObject*>(&data));
  // An address that no create call returned in this test, used to fail the handle check.
  Vorn_Handle_s* bad = m_pkHandle + 1;
  char byte = 0;
  Vorn_CopyDesc_s desc{};
  int count = 0;
  QVObject* obj = nullptr;
  CProgram* out = nullptr;
  // Some rows break two rules at once and so pin the order of the checks. Vorn_SaveToFile(bad,
  // nullptr) must report the handle, not the path. Vorn_TreeNodeDumpJsonFile(notProgram, nullptr)
  // must report the class, so there the class is looked at before the path.
  const struct {
    const char* name;
    int status;
    // Whether the "invalid parameter" line is expected. It does not follow from the status: index
    // 0 of an empty handle gives QV_STATUS_INVALID_ARGUMENT without that line, while a null output
    // pointer gives the same status with it.
    bool message;
    // The lambdas capture by reference, so the locals they use are declared before the table and
    // outlive it.
    std::function<int()> call;
  } cases[] = {
      {"Vorn_TreeNodeCreate", QV_STATUS_INVALID_ARGUMENT, true, [] { return Vorn_TreeNodeCreate(1, nullptr); }},
      {"Vorn_TreeNodeRelease", QV_STATUS_INVALID_ARGUMENT, true, [] { return Vorn_TreeNodeRelease(nullptr); }},
      {"Vorn_TreeNodeRelease", QV_STATUS_NOT_A_PROGRAM, false, [&] { return Vorn_TreeNodeRelease(notProgram); }},
      {"Vorn_TreeNodeAttachNode", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachNode(m_pkProgram, nullptr); }},
      {"Vorn_TreeNodeAttachNode", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_TreeNodeAttachNode(notProgram, &data); }},
      {"Vorn_TreeNodeDeAttachNode", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeDeAttachNode(nullptr, &data); }},
      {"Vorn_TreeNodeAttachHostPtr", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachHostPtr(m_pkProgram, 3, 0, &byte, 1); }},
      {"Vorn_TreeNodeAttachHostPtr", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachHostPtr(m_pkProgram, -1, 0, &byte, 1); }},
      {"Vorn_TreeNodeAttachHostPtr", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachHostPtr(m_pkProgram, 1, 0, &byte, 0); }},
      {"Vorn_TreeNodeAttachHostPtr", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_TreeNodeAttachHostPtr(notProgram, 1, 0, &byte, 1); }},
      {"Vorn_TreeNodeAttachStaticData", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachStaticData(m_pkProgram, nullptr, 1); }},
      // A size no block can have: refused, and nothing attached.
      {"Vorn_TreeNodeAttachStaticData", QV_STATUS_INVALID_ARGUMENT, false,
       [&] { return Vorn_TreeNodeAttachStaticData(m_pkProgram, &byte, SIZE_MAX); }},
      {"Vorn_TreeNodeAttachDataCopy", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachDataCopy(m_pkProgram, 2, &byte, &byte, &desc); }},
      {"Vorn_TreeNodeAttachDataCopy", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachDataCopy(m_pkProgram, 0, &byte, &byte, nullptr); }},
      {"Vorn_TreeNodeAttachDataCopy", QV_STATUS_NOT_RECORDABLE, false,
       [&] { return Vorn_TreeNodeAttachDataCopy(m_pkProgram, -1, &byte, &byte, &desc); }},
      {"Vorn_TreeNodeAttachCommands", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachCommands(m_pkProgram, 2, m_pkProgram); }},
      {"Vorn_TreeNodeAttachCommands", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeAttachCommands(m_pkProgram, -1, m_pkProgram); }},
      {"Vorn_TreeNodeAttachCommands", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_TreeNodeAttachCommands(notProgram, 0, m_pkProgram); }},
      {"Vorn_TreeNodeDumpJsonFile", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_TreeNodeDumpJsonFile(notProgram, nullptr); }},
      {"Vorn_TreeNodeDumpJsonFile", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_TreeNodeDumpJsonFile(m_pkProgram, nullptr); }},
      {"Vorn_TreeNodePushStack", QV_STATUS_INVALID_ARGUMENT, true, [] { return Vorn_TreeNodePushStack(nullptr); }},
      {"Vorn_TreeNodePushStack", QV_STATUS_NOT_A_PROGRAM, false, [&] { return Vorn_TreeNodePushStack(notProgram); }},
      {"Vorn_TreeNodeGetTop", QV_STATUS_INVALID_ARGUMENT, true, [] { return Vorn_TreeNodeGetTop(nullptr); }},
      {"Vorn_CreateHandle", QV_STATUS_INVALID_ARGUMENT, true, [] { return Vorn_CreateHandle(nullptr); }},
      {"Vorn_ReleaseHandle", QV_STATUS_NO_HANDLE, false, [&] { return Vorn_ReleaseHandle(bad); }},
      {"Vorn_InsertTreeNode", QV_STATUS_NO_HANDLE, false, [&] { return Vorn_InsertTreeNode(bad, nullptr); }},
      {"Vorn_InsertTreeNode", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_InsertTreeNode(m_pkHandle, nullptr); }},
      {"Vorn_InsertTreeNode", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_InsertTreeNode(m_pkHandle, notProgram); }},
      {"Vorn_RemoveTreeNode", QV_STATUS_NOT_A_PROGRAM, false,
       [&] { return Vorn_RemoveTreeNode(m_pkHandle, notProgram); }},
      {"Vorn_GetTreeNodeCount", QV_STATUS_NO_HANDLE, false, [&] { return Vorn_GetTreeNodeCount(nullptr, &count); }},
      {"Vorn_GetTreeNodeCount", QV_STATUS_INVALID_ARGUMENT, true,
       [&] { return Vorn_GetTreeNodeCount(m_pkHandle, nullptr); }},
      {"Vorn_GetTreeNode", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_GetTreeNode(m_pkHandle, 0, nullptr); }},
      {"Vorn_GetTreeNode", QV_STATUS_INVALID_ARGUMENT, false, [&] { return Vorn_GetTreeNode(m_pkHandle, 0, &obj); }},
      {"Vorn_SaveToFile", QV_STATUS_NO_HANDLE, false, [&] { return Vorn_SaveToFile(bad, nullptr); }},
      {"Vorn_SaveToFile", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_SaveToFile(m_pkHandle, nullptr); }},
      {"Vorn_SaveToFile", QV_STATUS_STREAM_FAILED, false,
       [&] { return Vorn_SaveToFile(m_pkHandle, "/nonexistent/x"); }},
      {"Vorn_GetBufferSize", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_GetBufferSize(m_pkHandle, nullptr); }},
      {"Vorn_GetBufferSize", QV_STATUS_STREAM_FAILED, false, [&] { return Vorn_GetBufferSize(m_pkHandle, &count); }},
      {"Vorn_SaveToBuffer", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_SaveToBuffer(m_pkHandle, &byte, 0); }},
      {"Vorn_SaveToBuffer", QV_STATUS_STREAM_FAILED, false, [&] { return Vorn_SaveToBuffer(m_pkHandle, &byte, 1); }},
      {"Vorn_LoadByFile", QV_STATUS_NO_HANDLE, false, [&] { return Vorn_LoadByFile(bad, "x"); }},
      {"Vorn_LoadByFile", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_LoadByFile(m_pkHandle, nullptr); }},
      {"Vorn_LoadByBuffer", QV_STATUS_INVALID_ARGUMENT, true, [&] { return Vorn_LoadByBuffer(m_pkHandle, &byte, 0); }},
  };
  // The table runs in order on one shared program and handle. Rows are expected to change neither,
  // so a row that did attach or insert something could upset later ones.
  for (const auto& c : cases) {
    int status = -1;
    auto lines = Capture([&] { status = c.call(); });
    EXPECT_EQ(status, c.status) << c.name;
    // Fatal, because the next checks read lines[0].
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0].m_iPriority, QV::LOG_VERBOSE) << c.name;
    EXPECT_NE(lines[0].m_kText.find("[Api]"), std::string::npos) << c.name;
    // The colon before the name and the newline after it make this a match of the whole name: a
    // line for Vorn_GetTreeNodeCount does not satisfy a search for Vorn_GetTreeNode.
    EXPECT_NE(lines[0].m_kText.find(std::string(": ") + c.name + "\n"), std::string::npos) << c.name;
    bool logged = false;
    for (const CLogEntry& e : lines) logged |= e.m_kText.find(": invalid parameter\n") != std::string::npos;
    EXPECT_EQ(logged, c.message) << c.name;
  }
  // Refused calls must leave their outputs and the program as they were. The command count of 0
  // also covers the refused static data of size SIZE_MAX and the data copy that is not recordable.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m_pkProgram->GetCommandCount(), 0);
}

// The mask passed in must come back unchanged from GetType, and the caller starts with exactly one
// reference.
TEST_F(TreeNodeTest, CreateGivesOneReferenceAndKeepsTheStageMask) {
  CProgram* p = nullptr;
  ASSERT_EQ(Vorn_TreeNodeCreate(0x12, &p), QV_STATUS_OK);
  EXPECT_EQ(p->GetReferences(), 1);
  EXPECT_EQ(static_cast<int>(p->GetType()), 0x12);
  // A second reference lets the test watch the first release: the count goes from 2 to 1 and the
  // program survives. After the second release p must not be read.
  p->IncrementReferences();
  EXPECT_EQ(Vorn_TreeNodeRelease(p), QV_STATUS_OK);
  EXPECT_EQ(p->GetReferences(), 1);
  EXPECT_EQ(Vorn_TreeNodeRelease(p), QV_STATUS_OK);  // deleted: ASan checks
}

TEST_F(TreeNodeTest, AttachAndDetachCommands) {
  // The CPointer holds one reference and the program adds its own, which gives 2 while attached
  // and 1 after detaching.
  QV::CPointer<QV::CStaticData> data = new QV::CStaticData();
  EXPECT_EQ(Vorn_TreeNodeAttachNode(m_pkProgram, data), QV_STATUS_OK);
  EXPECT_EQ(m_pkProgram->GetCommandIndex(data), 0);
  EXPECT_EQ(data->GetReferences(), 2);
  EXPECT_EQ(Vorn_TreeNodeDeAttachNode(m_pkProgram, data), QV_STATUS_OK);
  EXPECT_EQ(m_pkProgram->GetCommandIndex(data), -1);
  EXPECT_EQ(data->GetReferences(), 1);
  // A program cannot become its own descendant.
  EXPECT_EQ(Vorn_TreeNodeAttachNode(m_pkProgram, m_pkProgram), QV_STATUS_INVALID_ARGUMENT);
}

TEST_F(TreeNodeTest, HostPointersGoToTheFirstTensorsOfTheirKind) {
  char in[8] = {}, out[4] = {};
  // Type 0 is accepted with QV_STATUS_OK although it does nothing, unlike -1 and 3, which the
  // table above expects to be refused.
  EXPECT_EQ(Vorn_TreeNodeAttachHostPtr(m_pkProgram, 0, 5, in, sizeof in), QV_STATUS_OK);
  EXPECT_EQ(m_pkProgram->GetCommandCount(), 0) << "type 0 attaches nothing";

  // The inputs may sit deeper in the tree: they are found, not duplicated.
  QV::CPointer<CProgram> child = new CProgram();
  // Placed in a child so that a lookup limited to the program's own commands would miss it.
  QV::CPointer<QV::CInputTensors> inputs = new QV::CInputTensors();
  ASSERT_EQ(child->AttachCommand(inputs), QV_STATUS_OK);
  ASSERT_EQ(m_pkProgram->AttachCommand(child), QV_STATUS_OK);
  EXPECT_EQ(Vorn_TreeNodeAttachHostPtr(m_pkProgram, E_VORN_HOST_SOURCE_INPUT, 0, in, sizeof in), QV_STATUS_OK);
  // Index 1 is a second slot of the same input tensors, bound to the last four of the eight bytes.
  EXPECT_EQ(Vorn_TreeNodeAttachHostPtr(m_pkProgram, E_VORN_HOST_SOURCE_INPUT, 1, in + 4, 4), QV_STATUS_OK);
  EXPECT_NE(inputs->GetData(0), nullptr);
  EXPECT_NE(inputs->GetData(1), nullptr);

  // No output tensors exist in the tree yet, so this call has to create them and attach them to
  // the program it was given.
  EXPECT_EQ(Vorn_TreeNodeAttachHostPtr(m_pkProgram, E_VORN_HOST_SOURCE_OUTPUT, 2, out, sizeof out), QV_STATUS_OK);
  auto* outputs = static_cast<QV::COutputTensors*>(
      m_pkProgram->GetObjectByNameRTTI(nullptr, &QV::COutputTensors::ms_kRTTI, false));
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(outputs->GetAttachedProgram(), m_pkProgram);
  EXPECT_NE(outputs->GetData(2), nullptr);
  // Searches the whole tree: two calls for inputs and one for outputs must leave one object of
  // each kind.
  for (const QV::CRTTI* rtti : {&QV::CInputTensors::ms_kRTTI, &QV::COutputTensors::ms_kRTTI}) {
    std::vector<QV::CObject*> all;
    m_pkProgram->GetAllObjectsByNameRTTI(all, nullptr, rtti, false);
    EXPECT_EQ(all.size(), 1u) << rtti->GetName();
  }
}

TEST_F(TreeNodeTest, StaticDataAndDataCopyAreRecorded) {
  const char bytes[] = "abcdef";
  ASSERT_EQ(Vorn_TreeNodeAttachStaticData(m_pkProgram, const_cast<char*>(bytes), 6), QV_STATUS_OK);
  // The static_cast is unchecked, so the class is confirmed through the RTTI below before the test
  // goes on.
  auto* data = static_cast<QV::CStaticData*>(m_pkProgram->GetCommand(0).Get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetRTTI(), &QV::CStaticData::ms_kRTTI);

  char dst[16], src[16];
  // Read back further down: the leading 8 is the copy length, the group of fours the source
  // stride, and the last group the dimension, whose first entry is 2.
  Vorn_CopyDesc_s desc = {8, {8, 8, 8, 8}, {4, 4, 4, 4}, {2, 1, 1, 1}};
  // Type 1 is refused as not recordable, while 2 is refused as an invalid argument in the table
  // above. Only type 0 is expected to leave a command.
  EXPECT_EQ(Vorn_TreeNodeAttachDataCopy(m_pkProgram, 1, dst, src, &desc), QV_STATUS_NOT_RECORDABLE);
  // False both when there is no second slot and when that slot is empty, so either outcome of the
  // refused call is accepted.
  EXPECT_EQ(m_pkProgram->GetCommandCount() > 1 && m_pkProgram->GetCommand(1), false);
  ASSERT_EQ(Vorn_TreeNodeAttachDataCopy(m_pkProgram, 0, dst, src, &desc), QV_STATUS_OK);
  auto* copy = static_cast<QV::CMemoryCopy*>(m_pkProgram->GetCommand(1).Get());
  ASSERT_NE(copy, nullptr);
  // The addresses are compared, not the contents: dst and src are left uninitialised on purpose of
  // this check, which runs no copy.
  EXPECT_EQ(copy->GetDst(), dst);
  EXPECT_EQ(copy->GetSrc(), src);
  EXPECT_EQ(copy->GetCopyLength(), 8u);
  EXPECT_EQ(copy->GetSrcStride()[0], 4u);
  EXPECT_EQ(copy->GetDimension()[0], 2u);
}

TEST_F(TreeNodeTest, AttachCommandsReleasesTheQueueAndContextOfTheOtherProgram) {
  // Made-up handle values. No program runs in this test; the values are recorded and compared with
  // what the release commands hold.
  auto fakeQueue = reinterpret_cast<cl_command_queue>(0x5150);
  auto fakeContext = reinterpret_cast<cl_context>(0xc0);
  QV::CPointer<CProgram> other = new CProgram();
  // An empty program has neither a queue nor a context to release.
  EXPECT_EQ(Vorn_TreeNodeAttachCommands(m_pkProgram, 0, other), QV_STATUS_NOTHING_FOUND);

  QV::CPointer<QV::CCLCreateCommandQueue> queue = new QV::CCLCreateCommandQueue();
  ASSERT_EQ(queue->Record(fakeContext, nullptr, 0, fakeQueue), QV_STATUS_OK);
  ASSERT_EQ(other->AttachCommand(queue), QV_STATUS_OK);
  // The queue is handled before the missing context is noticed, so this call fails and still
  // leaves a command behind. A caller cannot take QV_STATUS_NOTHING_FOUND to mean that the program
  // is unchanged.
  EXPECT_EQ(Vorn_TreeNodeAttachCommands(m_pkProgram, 0, other), QV_STATUS_NOTHING_FOUND) << "no context command";
  ASSERT_EQ(m_pkProgram->GetCommandCount() > 0, true);
  auto* releaseQueue = m_pkProgram->GetCommand(0)->As<QV::CCLReleaseCommandQueue>();
  ASSERT_NE(releaseQueue, nullptr) << "the queue release stays attached";
  EXPECT_EQ(releaseQueue->Recorded(), fakeQueue);
  // Detached so that the successful call below starts afresh; otherwise the search would find two
  // queue releases instead of one.
  ASSERT_EQ(m_pkProgram->DetachCommand(releaseQueue), QV_STATUS_OK);

  QV::CPointer<QV::CCLCreateContext> context = new QV::CCLCreateContext();
  ASSERT_EQ(context->Record(nullptr, 0, nullptr, fakeContext), QV_STATUS_OK);
  ASSERT_EQ(other->AttachCommand(context), QV_STATUS_OK);
  ASSERT_EQ(Vorn_TreeNodeAttachCommands(m_pkProgram, 0, other), QV_STATUS_OK);
  std::vector<QV::CObject*> found;
  // Looked up by class rather than by index, so the test does not depend on the order in which the
  // two releases are attached.
  m_pkProgram->GetAllObjectsByNameRTTI(found, nullptr, &QV::CCLReleaseCommandQueue::ms_kRTTI, false);
  ASSERT_EQ(found.size(), 1u);
  // Cleared so that the next size counts context releases alone.
  found.clear();
  m_pkProgram->GetAllObjectsByNameRTTI(found, nullptr, &QV::CCLReleaseContext::ms_kRTTI, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(static_cast<QV::CCLReleaseContext*>(found[0])->Recorded(), fakeContext);
}

TEST_F(TreeNodeTest, ConditionOfTypeOneHoldsTheProgramBackUntilSet) {
  // This condition would let the program run, so the result below can come only from its
  // replacement.
  QV::CPointer<QV::CBool> earlier = new QV::CBool(true);
  m_pkProgram->SetBooleanCondition(earlier, true);
  // The program is passed as both arguments here: for type 1 it is the one that receives the
  // condition.
  ASSERT_EQ(Vorn_TreeNodeAttachCommands(m_pkProgram, 1, m_pkProgram), QV_STATUS_OK);
  QV::CBool* condition = m_pkProgram->GetCondition();
  ASSERT_NE(condition, nullptr);
  EXPECT_NE(condition, earlier.Get());
  EXPECT_EQ(earlier->GetReferences(), 1) << "the earlier condition is released";
  // The new condition holds false while the program expects true, and that mismatch is what makes
  // IsRunnable false.
  EXPECT_FALSE(condition->Get());
  EXPECT_TRUE(m_pkProgram->GetExpected());
  EXPECT_FALSE(m_pkProgram->IsRunnable());
  // The command that would set the condition sits inside the program that the condition holds
  // back, so a run of this program cannot free it. Something outside has to set the value, as the
  // test does at the end.
  auto* update = m_pkProgram->GetCommand(0)->As<QV::CUpdateBool>();
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(update->GetSetValue());

  // Running a program that is held back is not an error: it returns QV_STATUS_OK and skips the
  // children.
  EXPECT_EQ(m_pkProgram->Run(QV_PROGRAM_EXECUTE, nullptr), QV_STATUS_OK);
  EXPECT_FALSE(condition->Get()) << "children do not run";
  condition->Set(true);
  EXPECT_TRUE(m_pkProgram->IsRunnable());
}

TEST_F(TreeNodeTest, DumpsJsonToAFile) {
  // The process ID keeps test processes that run at the same time from sharing a file.
  std::string path = ::testing::TempDir() + "vorn_treenode_" + std::to_string(getpid()) + ".json";
  // Any readable byte will do; the test looks for class names in the dump, not for the data.
  ASSERT_EQ(Vorn_TreeNodeAttachStaticData(m_pkProgram, &path, 1), QV_STATUS_OK);
  ASSERT_EQ(Vorn_TreeNodeDumpJsonFile(m_pkProgram, path.c_str()), QV_STATUS_OK);
  std::ifstream file(path);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  EXPECT_NE(text.find("CProgram"), std::string::npos);
  EXPECT_NE(text.find("CStaticData"), std::string::npos);
  EXPECT_EQ(Vorn_TreeNodeDumpJsonFile(m_pkProgram, "/nonexistent-dir/x.json"), QV_STATUS_JSON_SAVE_FAILED);
}

TEST_F(TreeNodeTest, StackPushPopAndTop) {
  // Starts as non-null, so the null read below shows that the call wrote it.
  CProgram* top = m_pkProgram;
  EXPECT_EQ(Vorn_TreeNodeGetTop(&top), QV_STATUS_OK);
  EXPECT_EQ(top, nullptr);
  EXPECT_EQ(Vorn_TreeNodePopStack(), QV_STATUS_OK) << "empty stack";

  ASSERT_EQ(Vorn_TreeNodePushStack(m_pkProgram), QV_STATUS_OK);
  // The stack holds a reference of its own until the pop.
  EXPECT_EQ(m_pkProgram->GetReferences(), 2);
  EXPECT_EQ(Vorn_TreeNodeGetTop(&top), QV_STATUS_OK);
  EXPECT_EQ(top, m_pkProgram);
  {
    // Switched off, the stack hides its top.
    QV::CDisableProgramStack off;
    // The switch lasts as long as the object off, so the push made before this block is hidden but
    // not undone.
    EXPECT_EQ(Vorn_TreeNodeGetTop(&top), QV_STATUS_OK);
    EXPECT_EQ(top, nullptr);
  }
  // Another thread has its own stack.
  std::thread([] {
    // A non-null start value, for the same reason as top above; it is not dereferenced.
    CProgram* other = reinterpret_cast<CProgram*>(1);
    EXPECT_EQ(Vorn_TreeNodeGetTop(&other), QV_STATUS_OK);
    EXPECT_EQ(other, nullptr);
  }).join();

  // Recording off: pushes fail first, even for null; pops still pop.
  QV::CConfig::GetInstance().m_bRecordEnable = false;
  EXPECT_EQ(Vorn_TreeNodePushStack(nullptr), QV_STATUS_RECORDING_OFF);
  EXPECT_EQ(Vorn_TreeNodePushStack(m_pkProgram), QV_STATUS_RECORDING_OFF);
  // The pop has to work with recording off, since recording may be switched off between a push and
  // its pop. The count of 1 below shows that the stack's reference went with it.
  EXPECT_EQ(Vorn_TreeNodePopStack(), QV_STATUS_OK);
  EXPECT_EQ(m_pkProgram->GetReferences(), 1);
  EXPECT_EQ(Vorn_TreeNodeGetTop(&top), QV_STATUS_OK);
  EXPECT_EQ(top, nullptr);
}

TEST_F(TreeNodeTest, HandlesRunOutAndAreReused) {
  std::vector<Vorn_Handle_s*> handles;
  Vorn_Handle_s* h = nullptr;
  while (Vorn_CreateHandle(&h) == QV_STATUS_OK) handles.push_back(h);
  // The last successful create left a handle in h, so null here means that the failing call
  // cleared it.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Vorn_CreateHandle(&h), QV_STATUS_NO_FREE_HANDLE);
  // One slot fewer than kSlots, because the fixture's handle occupies one.
  EXPECT_EQ(handles.size(), HandleManager::kSlots - 1);
  Vorn_Handle_s* freed = handles[3];
  EXPECT_EQ(Vorn_ReleaseHandle(freed), QV_STATUS_OK);
  EXPECT_EQ(Vorn_ReleaseHandle(freed), QV_STATUS_NO_HANDLE);
  // With the other slots in use, the freed one is the only slot that can be handed out.
  ASSERT_EQ(Vorn_CreateHandle(&h), QV_STATUS_OK);
  EXPECT_EQ(h, freed);
  // The entry handles[3] is valid again, because its slot was given out a second time, so each
  // stored handle is released once more without an error.
  for (Vorn_Handle_s* each : handles) EXPECT_EQ(Vorn_ReleaseHandle(each), QV_STATUS_OK);
}

TEST_F(TreeNodeTest, InsertGetAndRemoveTreeNodes) {
  m_pkProgram->IncrementReferences();  // the handle takes this one
  ASSERT_EQ(Vorn_InsertTreeNode(m_pkHandle, m_pkProgram), QV_STATUS_OK);
  CProgram* second = InsertNew();
  // One reference is the fixture's, the other is the handle's.
  EXPECT_EQ(m_pkProgram->GetReferences(), 2);
  EXPECT_EQ(Count(), 2);

  QVObject* node = nullptr;
  ASSERT_EQ(Vorn_GetTreeNode(m_pkHandle, 1, &node), QV_STATUS_OK);
  EXPECT_EQ(node, second);
  std::vector<CLogEntry> lines;
  // Valid indices run from 0 to the count less one, so with two nodes index 2 is the first one
  // refused.
  lines = Capture([&] { EXPECT_EQ(Vorn_GetTreeNode(m_pkHandle, 2, &node), QV_STATUS_INVALID_ARGUMENT); });
  EXPECT_EQ(CountErrors(lines), 0) << "an index at the count logs nothing";

  // Contexts of the removed tree nodes are deleted (ASan checks the leak).
  m_pkHandle->treeNodes[0].second = new QV::CContextLocal();
  m_pkHandle->treeNodes[1].second = new QV::CContextLocal();
  // Points at the program about to be removed. The removal must clear it, or the handle would keep
  // a pointer to a program it no longer has a reference on.
  m_pkHandle->cachedProgram = m_pkProgram;
  ASSERT_EQ(Vorn_RemoveTreeNode(m_pkHandle, m_pkProgram), QV_STATUS_OK);
  EXPECT_EQ(Count(), 1);
  // The remaining node moves down to index 0, so indices obtained before a removal no longer hold.
  EXPECT_EQ(m_pkHandle->treeNodes[0].first, second);
  EXPECT_EQ(m_pkHandle->cachedProgram, nullptr);
  // Removal does not drop the handle's reference, unlike a release of the handle. The caller has
  // to do it, as the next line does.
  EXPECT_EQ(m_pkProgram->GetReferences(), 2) << "the reference goes back to the caller";
  m_pkProgram->DecrementReferences();
  EXPECT_EQ(Vorn_RemoveTreeNode(m_pkHandle, m_pkProgram), QV_STATUS_OK) << "absent: nothing to remove";
  EXPECT_EQ(Count(), 1);
}

// The handle takes over one reference per tree node, so a second insert of a
// program it holds is refused: its release gives back only what it took.
TEST_F(TreeNodeTest, ASecondInsertOfAHeldProgramIsRefused) {
  m_pkProgram->IncrementReferences();  // the handle takes this one
  ASSERT_EQ(Vorn_InsertTreeNode(m_pkHandle, m_pkProgram), QV_STATUS_OK);
  auto lines = Capture([&] { EXPECT_EQ(Vorn_InsertTreeNode(m_pkHandle, m_pkProgram), QV_STATUS_INVALID_ARGUMENT); });
  // Unlike an index past the end, a refused second insert does log an error.
  EXPECT_EQ(CountErrors(lines), 1);
  EXPECT_EQ(Count(), 1);
  ASSERT_EQ(Vorn_ReleaseHandle(m_pkHandle), QV_STATUS_OK);
  // Keeps TearDown from releasing the same handle again.
  m_pkHandle = nullptr;
  EXPECT_EQ(m_pkProgram->GetReferences(), 1);
}

TEST_F(TreeNodeTest, ReleaseDropsTheHandlesReferencesAndContexts) {
  // The CPointer adds a reference to the handle's, so the program can still be read once the
  // handle is gone.
  QV::CPointer<CProgram> kept = InsertNew();
  EXPECT_EQ(kept->GetReferences(), 2);
  m_pkHandle->treeNodes[0].second = new QV::CContextLocal();
  ASSERT_EQ(Vorn_ReleaseHandle(m_pkHandle), QV_STATUS_OK);
  EXPECT_EQ(kept->GetReferences(), 1);
  // The old address is only looked up here, not dereferenced.
  EXPECT_FALSE(_ghVornH.isHandleExist(m_pkHandle));
  m_pkHandle = nullptr;
}

// Eight threads insert into one handle at once, each with 50 programs of its own and one try at
// the shared program. That makes 8 * 50 + 1 = 401 nodes if no insert is lost and the shared
// program is taken once.
TEST_F(TreeNodeTest, ConcurrentInsertsLoseNoTreeNode) {
  constexpr int kThreads = 8, kEach = 50;
  m_pkProgram->IncrementReferences();  // for the one insert of it that succeeds
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, &accepted] {
      for (int i = 0; i < kEach; ++i) InsertNew();
      // Seven of the eight tries must be refused as duplicates without touching the count, which
      // is why one extra reference is enough.
      accepted += Vorn_InsertTreeNode(m_pkHandle, m_pkProgram) == QV_STATUS_OK;
    });
  // The joins come before the checks, so no insert is still under way when the nodes are counted.
  for (auto& th : threads) th.join();
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(Count(), kThreads * kEach + 1);
  ASSERT_EQ(Vorn_ReleaseHandle(m_pkHandle), QV_STATUS_OK);
  m_pkHandle = nullptr;
  EXPECT_EQ(m_pkProgram->GetReferences(), 1);
}

// Adds two filled programs and a second handle to the base fixture, for tests that save one handle
// and load the result.
class SaveLoadTest : public TreeNodeTest {
 protected:
  // A handle holding two programs with data.
  void Fill() {
    static const char kBytes[] = "0123456789";
    m_pkFirst = InsertNew();
    ASSERT_EQ(Vorn_TreeNodeAttachStaticData(m_pkFirst, const_cast<char*>(kBytes), 10), QV_STATUS_OK);
    // Given a different type from the first program, so that a test can tell after loading whether
    // the order was kept.
    m_pkSecond = InsertNew();
    m_pkSecond->SetType(QV_PROGRAM_INIT);
    ASSERT_EQ(Vorn_TreeNodeAttachStaticData(m_pkSecond, const_cast<char*>(kBytes), 4), QV_STATUS_OK);
  }
  // Asks for the size first and then saves into a buffer of exactly that size. The handle must not
  // change between the two calls.
  static std::vector<char> Saved(Vorn_Handle_s* handle) {
    int size = 0;
    EXPECT_EQ(Vorn_GetBufferSize(handle, &size), QV_STATUS_OK);
    std::vector<char> bytes(static_cast<size_t>(size));
    EXPECT_EQ(Vorn_SaveToBuffer(handle, bytes.data(), size), QV_STATUS_OK);
    return bytes;
  }
  // Saves the handle to a file and loads it into a new handle (m_pkLoaded).
  void SaveAndLoadFile() {
    std::string path = ::testing::TempDir() + "vorn_handle_" + std::to_string(getpid()) + ".bin";
    ASSERT_EQ(Vorn_SaveToFile(m_pkHandle, path.c_str()), QV_STATUS_OK);
    // Kept in a member rather than a local, so TearDown releases it even if a fatal check ends the
    // test early.
    ASSERT_EQ(Vorn_CreateHandle(&m_pkLoaded), QV_STATUS_OK);
    EXPECT_EQ(Vorn_LoadByFile(m_pkLoaded, path.c_str()), QV_STATUS_OK);
    std::remove(path.c_str());
    // The failed load must also append nothing: the callers still expect two nodes afterwards.
    EXPECT_EQ(Vorn_LoadByFile(m_pkLoaded, path.c_str()), QV_STATUS_STREAM_FAILED) << "file gone";
  }
  // Releases the loaded handle if there is one, then leaves the rest to the base fixture.
  void TearDown() override {
    if (m_pkLoaded) {
      EXPECT_EQ(Vorn_ReleaseHandle(m_pkLoaded), QV_STATUS_OK);
    }
    TreeNodeTest::TearDown();
  }
  // Both program pointers are borrowed from m_pkHandle, which owns the references.
  CProgram* m_pkFirst = nullptr;
  CProgram* m_pkSecond = nullptr;
  Vorn_Handle_s* m_pkLoaded = nullptr;
};

TEST_F(SaveLoadTest, BufferRoundTripAppendsTheProgramsInOrder) {
  Fill();
  std::vector<char> bytes = Saved(m_pkHandle);
  ASSERT_FALSE(bytes.empty());
  // One byte too few is refused. The same buffer is loaded next, so the refused save must leave
  // its contents usable.
  EXPECT_EQ(Vorn_SaveToBuffer(m_pkHandle, bytes.data(), static_cast<int>(bytes.size()) - 1), QV_STATUS_STREAM_FAILED);

  Vorn_Handle_s* loaded = nullptr;
  ASSERT_EQ(Vorn_CreateHandle(&loaded), QV_STATUS_OK);
  ASSERT_EQ(Vorn_LoadByBuffer(loaded, bytes.data(), static_cast<int>(bytes.size())), QV_STATUS_OK);
  ASSERT_EQ(loaded->treeNodes.size(), 2u);
  auto* p0 = static_cast<CProgram*>(loaded->treeNodes[0].first);
  auto* p1 = static_cast<CProgram*>(loaded->treeNodes[1].first);
  // Loading passes through a stream that holds references of its own; afterwards the handle's must
  // be the only one left.
  EXPECT_EQ(p0->GetReferences(), 1) << "the stream's reference is gone";
  EXPECT_EQ(p1->GetType(), QV_PROGRAM_INIT);
  EXPECT_EQ(loaded->treeNodes[0].second, nullptr);
  // Same bytes, up to the object IDs (addresses).
  EXPECT_EQ(Saved(loaded).size(), bytes.size());
  // Loading again appends.
  ASSERT_EQ(Vorn_LoadByBuffer(loaded, bytes.data(), static_cast<int>(bytes.size())), QV_STATUS_OK);
  EXPECT_EQ(loaded->treeNodes.size(), 4u);
  EXPECT_EQ(Vorn_ReleaseHandle(loaded), QV_STATUS_OK);
}

TEST_F(SaveLoadTest, FileRoundTrip) {
  Fill();
  SaveAndLoadFile();
  ASSERT_EQ(m_pkLoaded->treeNodes.size(), 2u);
  // Sizes are compared instead of bytes, because the object IDs differ between the two handles.
  EXPECT_EQ(Saved(m_pkLoaded).size(), Saved(m_pkHandle).size());
}

TEST_F(SaveLoadTest, AProgramListedTwiceIsSavedOnce) {
  Fill();
  // Inserts refuse a second copy: only a list built by hand holds one.
  m_pkFirst->IncrementReferences();
  // The handle gives back one reference per entry, so the second entry needs the extra one taken
  // above.
  m_pkHandle->treeNodes.emplace_back(m_pkFirst, nullptr);
  int size = 0;
  // Measuring reports the duplicate as a failure, while the save to a file below returns
  // QV_STATUS_OK for the same list and writes the program once.
  EXPECT_EQ(Vorn_GetBufferSize(m_pkHandle, &size), QV_STATUS_STREAM_FAILED);
  EXPECT_GT(size, 0) << "the size of what was inserted is still written";

  SaveAndLoadFile();
  EXPECT_EQ(m_pkLoaded->treeNodes.size(), 2u);
}

TEST_F(SaveLoadTest, DamagedInputAppendsNothing) {
  Fill();
  std::vector<char> bytes = Saved(m_pkHandle);
  Vorn_Handle_s* loaded = nullptr;
  ASSERT_EQ(Vorn_CreateHandle(&loaded), QV_STATUS_OK);
  // The last cut drops a single byte: even when nearly everything could be read, no program may
  // reach the handle.
  for (int cut : {1, 7, static_cast<int>(bytes.size()) - 1}) {
    auto lines =
        Capture([&] { EXPECT_EQ(Vorn_LoadByBuffer(loaded, bytes.data(), cut), QV_STATUS_STREAM_FAILED) << cut; });
    EXPECT_TRUE(loaded->treeNodes.empty()) << cut;
  }
  std::vector<char> garbage(64, '\x7f');
  // Run inside Capture to keep the expected log lines out of the test output.
  Capture([&] { EXPECT_EQ(Vorn_LoadByBuffer(loaded, garbage.data(), 64), QV_STATUS_STREAM_FAILED); });
  EXPECT_TRUE(loaded->treeNodes.empty());
  EXPECT_EQ(Vorn_ReleaseHandle(loaded), QV_STATUS_OK);
}

TEST_F(SaveLoadTest, LoadedObjectsOfAnyClassBecomeTreeNodes) {
  QV::CStream stream;
  QV::CPointer<QV::CBool> flag = new QV::CBool(true);
  stream.Insert(flag);
  int size = stream.Size();
  std::vector<char> bytes(static_cast<size_t>(size));
  // Compared with 1 because this is the stream's own method, not an entry point that returns a
  // status.
  ASSERT_EQ(stream.SaveToBuffer(bytes.data(), size), 1);
  ASSERT_EQ(Vorn_LoadByBuffer(m_pkHandle, bytes.data(), size), QV_STATUS_OK);
  QVObject* node = nullptr;
  ASSERT_EQ(Vorn_GetTreeNode(m_pkHandle, 0, &node), QV_STATUS_OK);
  // Loading accepts a class that Vorn_InsertTreeNode refuses, so code that reads nodes of a loaded
  // handle must check the class before casting to CProgram.
  EXPECT_EQ(node->GetRTTI(), &QV::CBool::ms_kRTTI);
  EXPECT_EQ(node->GetReferences(), 1);
}

}  // namespace
