#include <gtest/gtest.h>

#include <vector>

#include "Bool.h"
#include "DummyCommand.h"
#include "JsonLog.h"
#include "Program.h"
#include "Tensors.h"
#include "vorn/QVCore.h"

using namespace QV;

namespace {

// A command that records its runs and returns a chosen status.
class CProbe : public CDummyCommand {
 public:
  CProbe(std::vector<int>* log, int id, int status = QV_STATUS_OK) : m_pkLog(log), m_iId(id), m_iStatus(status) {}
  using CDummyCommand::Run;
  int Run(QVProgramType, CContextLocal*) override {
    m_pkLog->push_back(m_iId);
    return m_iStatus;
  }

 private:
  std::vector<int>* m_pkLog;
  int m_iId;
  int m_iStatus;
};

std::vector<bool> Slots(const CProgram& p) {
  std::vector<bool> out;
  for (int i = 0; i < p.GetCommandCount(); ++i) out.push_back(p.GetCommand(i) != nullptr);
  return out;
}

// Programs chain[0..depth-1], each holding the next one twice: depth levels
// of shared children, 2^depth - 1 paths through them.
std::vector<CPointer<CProgram>> Doubling(int depth) {
  std::vector<CPointer<CProgram>> chain;
  for (int i = 0; i < depth; ++i) chain.emplace_back(new CProgram);
  for (int i = 0; i + 1 < depth; ++i) {
    chain[i]->AttachCommand(chain[i + 1]);
    chain[i]->AttachCommand(chain[i + 1]);
  }
  return chain;
}

}  // namespace

TEST(Program, AttachGrowsByTwoHolesBeforeTheLastSlot) {
  CPointer<CProgram> p(new CProgram);
  CPointer<CDummyCommand> c1(new CDummyCommand), c2(new CDummyCommand), c3(new CDummyCommand);
  EXPECT_EQ(QV_STATUS_OK, p->AttachCommand(c1));
  EXPECT_EQ((std::vector<bool>{true, false}), Slots(*p));
  EXPECT_EQ(QV_STATUS_OK, p->AttachCommand(c2));
  EXPECT_EQ((std::vector<bool>{true, true, false, false}), Slots(*p));
  EXPECT_EQ(QV_STATUS_OK, p->AttachCommand(c3));
  EXPECT_EQ((std::vector<bool>{true, true, true, false}), Slots(*p));
  EXPECT_EQ(p.Get(), c3->GetAttachedProgram());
  EXPECT_EQ(2, c3->GetReferences());

  // A hole left by a detach stays; the next attach goes after the last command.
  EXPECT_EQ(QV_STATUS_OK, p->DetachCommand(c2));
  EXPECT_EQ(nullptr, c2->GetAttachedProgram());
  CPointer<CDummyCommand> c4(new CDummyCommand);
  p->AttachCommand(c4);
  EXPECT_EQ(3, p->GetCommandIndex(c4));
  EXPECT_EQ(nullptr, p->GetCommand(1));
  EXPECT_EQ(6, p->GetCommandCount());

  // All holes: the next command goes to slot 0 without growth.
  for (CDummyCommand* c : {c1.Get(), c3.Get(), c4.Get()}) p->DetachCommand(c);
  p->AttachCommand(c2);
  EXPECT_EQ(0, p->GetCommandIndex(c2));
  EXPECT_EQ(6, p->GetCommandCount());

  // A deleted program leaves its children attached to nothing.
  p = nullptr;
  EXPECT_EQ(nullptr, c2->GetAttachedProgram());
  EXPECT_EQ(1, c2->GetReferences());
}

TEST(Program, SameCommandTwiceAndDetach) {
  CPointer<CProgram> p(new CProgram);
  CPointer<CDummyCommand> c(new CDummyCommand);
  p->AttachCommand(c);
  p->AttachCommand(c);
  EXPECT_EQ(3, c->GetReferences());
  EXPECT_EQ(QV_STATUS_OK, p->DetachCommand(c));
  EXPECT_EQ(1, c->GetReferences());
  EXPECT_EQ(-1, p->GetCommandIndex(c));
  // A command that is not there is left alone, also one nothing holds yet.
  CDummyCommand* loose = new CDummyCommand;
  EXPECT_EQ(QV_STATUS_OK, p->DetachCommand(loose));
  EXPECT_EQ(0, loose->GetReferences());
  delete loose;
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, p->DetachCommand(nullptr));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, p->AttachCommand(nullptr));
  EXPECT_EQ(-1, p->GetCommandIndex(nullptr));
}

TEST(Program, SetGetAndDetachAtIndex) {
  CPointer<CProgram> p(new CProgram);
  CPointer<CDummyCommand> a(new CDummyCommand), b(new CDummyCommand);
  p->AttachCommand(a);
  EXPECT_EQ(nullptr, p->SetCommand(5, b).Get());
  EXPECT_EQ(6, p->GetCommandCount());
  EXPECT_EQ(b.Get(), p->GetCommand(5).Get());

  CPointer<CCommand> previous = p->SetCommand(5, a);
  EXPECT_EQ(b.Get(), previous.Get());
  EXPECT_EQ(nullptr, b->GetAttachedProgram());
  // The same occupant stays in place, attached, and is returned.
  EXPECT_EQ(a.Get(), p->SetCommand(5, a).Get());
  EXPECT_EQ(a.Get(), p->GetCommand(5).Get());
  EXPECT_EQ(p.Get(), a->GetAttachedProgram());

  for (int bad : {-1, 6, 100}) {
    EXPECT_EQ(nullptr, p->GetCommand(bad).Get());
    EXPECT_EQ(nullptr, p->DetachCommandAt(bad).Get());
  }
  EXPECT_EQ(nullptr, p->SetCommand(-1, b).Get());
  EXPECT_EQ(6, p->GetCommandCount());

  CPointer<CCommand> taken = p->DetachCommandAt(0);
  EXPECT_EQ(a.Get(), taken.Get());
  EXPECT_EQ(nullptr, p->GetCommand(0).Get());
  p->ClearCommands();
  EXPECT_EQ(0, p->GetCommandCount());
  EXPECT_EQ(nullptr, a->GetAttachedProgram());
}

TEST(Program, RefusesToContainItself) {
  CPointer<CProgram> outer(new CProgram), inner(new CProgram);
  EXPECT_EQ(QV_STATUS_OK, outer->AttachCommand(inner));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, outer->AttachCommand(outer));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, inner->AttachCommand(outer));
  EXPECT_EQ(nullptr, inner->SetCommand(0, outer).Get());
  EXPECT_EQ(0, inner->GetCommandCount());
  CPointer<CProgram> top(new CProgram);
  top->AttachCommand(outer);
  outer->SetName("outer");
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, inner->PickCommandFrom(top, "outer", &CProgram::ms_kRTTI, false));
  EXPECT_EQ(0, top->GetCommandIndex(outer));
}

TEST(Program, RunByStageAndCondition) {
  std::vector<int> ran;
  CPointer<CProgram> root(new CProgram(QV_PROGRAM_ANY));
  CPointer<CProgram> init(new CProgram(QV_PROGRAM_INIT)), exec(new CProgram(QV_PROGRAM_EXECUTE));
  init->AttachCommand(new CProbe(&ran, 1));
  exec->AttachCommand(new CProbe(&ran, 2));
  root->AttachCommand(init);
  root->AttachCommand(exec);
  root->AttachCommand(new CProbe(&ran, 3));

  struct Case {
    QVProgramType stage;
    std::vector<int> expected;
  } cases[] = {
      {QV_PROGRAM_INIT, {1, 3}},
      {QV_PROGRAM_EXECUTE, {2, 3}},
      {QV_PROGRAM_END, {3}},
      {QV_PROGRAM_ANY, {1, 2, 3}},
      {static_cast<QVProgramType>(0), {}},
  };
  for (const Case& c : cases) {
    ran.clear();
    EXPECT_EQ(QV_STATUS_OK, root->Run(c.stage, nullptr));
    EXPECT_EQ(c.expected, ran) << c.stage;
  }

  CPointer<CProgram> zero(new CProgram(static_cast<QVProgramType>(0)));
  zero->AttachCommand(new CProbe(&ran, 9));
  ran.clear();
  EXPECT_EQ(QV_STATUS_OK, zero->Run(QV_PROGRAM_ANY, nullptr));
  EXPECT_TRUE(ran.empty());

  // A condition that does not hold the expected value skips the program;
  // an update switches the next run on.
  CPointer<CBool> flag(new CBool(false));
  exec->SetBooleanCondition(flag, true);
  ran.clear();
  root->Run(QV_PROGRAM_EXECUTE, nullptr);
  EXPECT_EQ((std::vector<int>{3}), ran);
  CPointer<CUpdateBool> update(new CUpdateBool(flag, true));
  EXPECT_EQ(QV_STATUS_OK, update->Run());
  EXPECT_TRUE(flag->Get());
  ran.clear();
  root->Run(QV_PROGRAM_EXECUTE, nullptr);
  EXPECT_EQ((std::vector<int>{2, 3}), ran);
  exec->ResetUpdateBoolean();
  EXPECT_FALSE(flag->Get());

  CPointer<CUpdateBool> empty(new CUpdateBool(nullptr, true));
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, empty->Run());
}

TEST(Program, FirstFailureStopsTheRun) {
  std::vector<int> ran;
  CPointer<CProgram> p(new CProgram);
  p->AttachCommand(new CProbe(&ran, 1));
  p->AttachCommand(new CProbe(&ran, 2, QV_STATUS_UNTRANSLATED_PTR));
  p->AttachCommand(new CProbe(&ran, 3));
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, p->Run());
  EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

TEST(Program, SearchIsDepthFirstPreOrder) {
  CPointer<CProgram> root(new CProgram), child(new CProgram);
  CPointer<CDummyCommand> deep(new CDummyCommand), late(new CDummyCommand);
  deep->SetName("x");
  late->SetName("x");
  child->AttachCommand(deep);
  root->AttachCommand(child);
  root->AttachCommand(late);
  EXPECT_EQ(deep.Get(), root->GetObjectByNameRTTI("x", nullptr, false));
  std::vector<CObject*> all;
  root->GetAllObjectsByNameRTTI(all, nullptr, &CCommand::ms_kRTTI, true);
  EXPECT_EQ((std::vector<CObject*>{root.Get(), child.Get(), deep.Get(), late.Get()}), all);
}

TEST(Program, PickCommandFromMovesOneCommand) {
  CPointer<CProgram> from(new CProgram), to(new CProgram);
  CPointer<CDummyCommand> c(new CDummyCommand);
  c->SetName("pick");
  from->AttachCommand(c);
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, to->PickCommandFrom(nullptr, "pick", nullptr, false));
  EXPECT_EQ(QV_STATUS_NOTHING_FOUND, to->PickCommandFrom(from, "none", &CDummyCommand::ms_kRTTI, false));
  EXPECT_EQ(QV_STATUS_OK, to->PickCommandFrom(from, "pick", &CDummyCommand::ms_kRTTI, false));
  EXPECT_EQ(-1, from->GetCommandIndex(c));
  EXPECT_EQ(0, to->GetCommandIndex(c));
  EXPECT_EQ(to.Get(), c->GetAttachedProgram());
  EXPECT_EQ(2, c->GetReferences());
  // The search root itself is attached to no program: nothing moves.
  EXPECT_EQ(QV_STATUS_NOTHING_FOUND, to->PickCommandFrom(from, nullptr, nullptr, false));
}

TEST(Program, CopyCopiesChildrenButNotTheCondition) {
  CPointer<CProgram> p(new CProgram(QV_PROGRAM_EXECUTE));
  p->SetName("p");
  CPointer<CDummyCommand> c(new CDummyCommand);
  c->SetName("c");
  p->AttachCommand(c);
  CPointer<CBool> flag(new CBool(true));
  p->SetBooleanCondition(flag, true);
  CPointer<CProgram> copy(static_cast<CProgram*>(p->CopyConstructTo()));
  EXPECT_EQ("p", copy->GetName());
  EXPECT_EQ(QV_PROGRAM_EXECUTE, copy->GetType());
  EXPECT_TRUE(copy->GetExpected());
  EXPECT_EQ(nullptr, copy->GetCondition());
  ASSERT_EQ(2, copy->GetCommandCount());
  CPointer<CCommand> child = copy->GetCommand(0);
  ASSERT_NE(nullptr, child.Get());
  EXPECT_NE(c.Get(), child.Get());
  EXPECT_EQ("c", child->GetName());
  EXPECT_EQ(nullptr, child->GetAttachedProgram());
  EXPECT_EQ(nullptr, copy->GetCommand(1).Get());
}

TEST(Program, SizesAndDump) {
  CPointer<CProgram> p(new CProgram);
  EXPECT_EQ(41, p->GetDiskUsed());
  for (int i = 0; i < 3; ++i) p->AttachCommand(new CDummyCommand);
  EXPECT_EQ(73, p->GetDiskUsed());
  EXPECT_EQ(48, CDummyCommand().GetMemoryUsed());  // 40 + 8
  EXPECT_EQ(48 + 48 + 3 * 48, p->GetMemoryUsed());

  CPointer<CProgram> q(new CProgram);
  q->SetName("main");
  CPointer<CDummyCommand> d(new CDummyCommand);
  q->AttachCommand(d);
  CJsonLog log;
  q->DumpLog(log);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "{\n\"Object  \" : \"%p\",\n\"RTTI    \" : \"CProgram\",\n\"Name    \" : \"main\",\n"
                "\"DiskUsed\" : \"61\",\n\"m_eType\" : \"QV_PROGRAM_ANY\",\n\"Commands\" : \n[\n{\n"
                "\"Object  \" : \"%p\",\n\"RTTI    \" : \"CDummyCommand\",\n\"Name    \" : \"none\"\n"
                "},\n{\n}\n]\n}",
                static_cast<void*>(q.Get()), static_cast<void*>(d.Get()));
  EXPECT_EQ(expected, log.Text());
}

TEST(Program, BooleanDumps) {
  CPointer<CBool> flag(new CBool(true));
  flag->SetName("flag");
  CPointer<CUpdateBool> update(new CUpdateBool(flag, false));
  CJsonLog flagLog, updateLog;
  flag->DumpLog(flagLog);
  update->DumpLog(updateLog);
  char expected[256];
  // 16 + "CBool" + "flag" + the value byte.
  std::snprintf(expected, sizeof expected,
                "{\n\"Object  \" : \"%p\",\n\"RTTI    \" : \"CBool\",\n\"Name    \" : \"flag\",\n"
                "\"DiskUsed\" : \"26\",\n\"m_bValue\" : \"1\"\n}",
                static_cast<void*>(flag.Get()));
  EXPECT_EQ(expected, flagLog.Text());
  // No key for the target or the value.
  std::snprintf(expected, sizeof expected,
                "{\n\"Object  \" : \"%p\",\n\"RTTI    \" : \"CUpdateBool\",\n\"Name    \" : \"none\",\n"
                "\"DiskUsed\" : \"36\"\n}",
                static_cast<void*>(update.Get()));
  EXPECT_EQ(expected, updateLog.Text());
}

TEST(Program, StageNames) {
  EXPECT_STREQ("QV_PROGRAM_INIT", ProgramTypeName(QV_PROGRAM_INIT));
  EXPECT_STREQ("QV_PROGRAM_EXECUTE", ProgramTypeName(QV_PROGRAM_EXECUTE));
  EXPECT_STREQ("QV_PROGRAM_END", ProgramTypeName(QV_PROGRAM_END));
  EXPECT_STREQ("QV_PROGRAM_ANY", ProgramTypeName(QV_PROGRAM_ANY));
  EXPECT_STREQ("Unknown", ProgramTypeName(static_cast<QVProgramType>(3)));
}

TEST(Program, SharedChildrenAreSearchedAndMeasuredOnce) {
  std::vector<CPointer<CProgram>> three = Doubling(3);
  CPointer<CDummyCommand> leaf(new CDummyCommand);
  three[2]->AttachCommand(leaf);
  three[2]->AttachCommand(leaf);
  std::vector<CObject*> all;
  three[0]->GetAllObjectsByNameRTTI(all, nullptr, nullptr, false);
  EXPECT_EQ((std::vector<CObject*>{three[0].Get(), three[1].Get(), three[2].Get(), leaf.Get()}), all);
  std::vector<CObject*> programs;
  three[0]->GetAllObjectsByNameRTTI(programs, nullptr, &CProgram::ms_kRTTI, false);
  EXPECT_EQ((std::vector<CObject*>{three[0].Get(), three[1].Get(), three[2].Get()}), programs);
  // Each program once (40 + 8 + 48 bytes, unnamed), the leaf once (40 + 8).
  EXPECT_EQ(3 * 96 + 48, three[0]->GetMemoryUsed());
}

TEST(Program, WalksOfADeepSharedChainFinish) {
  // 64 levels: any walk that follows every path would not return.
  std::vector<CPointer<CProgram>> chain = Doubling(64);
  CProgram* root = chain[0];
  CPointer<CInputTensors> inputs(new CInputTensors);
  inputs->AddRecord(0, nullptr, 16, nullptr);
  chain[63]->AttachCommand(inputs);

  // Search: the first match, and none for a class the tree does not hold.
  EXPECT_EQ(inputs.Get(), FindFirst<CInputTensors>(root));
  EXPECT_EQ(nullptr, FindFirst<COutputTensors>(root));
  EXPECT_EQ(nullptr, root->GetObjectByNameRTTI("absent", nullptr, false));
  std::vector<CObject*> programs;
  root->GetAllObjectsByNameRTTI(programs, nullptr, &CProgram::ms_kRTTI, false);
  ASSERT_EQ(64u, programs.size());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(chain[i].Get(), programs[i]);

  // Check, bind, measure, and the containment check of attaching.
  EXPECT_TRUE(QVProgram_CheckInputTensors(root));
  EXPECT_FALSE(QVProgram_CheckInputTensors(Doubling(64)[0]));
  float host[4] = {};
  EXPECT_EQ(QV_STATUS_OK, QVProgram_SetInputHostPtr(root, 0, host));
  EXPECT_EQ(host, inputs->GetData(0)->GetHostPtr());
  EXPECT_EQ(64 * 96 + inputs->GetMemoryUsed(), root->GetMemoryUsed());  // 96 per unnamed program
  EXPECT_TRUE(root->Contains(chain[63]));
  EXPECT_NE(QV_STATUS_OK, chain[63]->AttachCommand(root));
  CPointer<CProgram> outside(new CProgram);
  EXPECT_FALSE(root->Contains(outside));
  EXPECT_EQ(QV_STATUS_OK, outside->AttachCommand(root));
}
