// The OpenCL command base: payload visitors, the shared Run steps, the
// operations every class gets from CCLCommandT.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "StaticData.h"
#include "ThreadJobQ.h"
#include "cl/CLCommand.h"

using namespace QV;
using vorn_test::CLogCapture;

namespace {

// A command with a field of every payload kind.
class CCLTestCommand : public CCLCommandT<CCLTestCommand> {
 public:
  CCLTestCommand() = default;
  CCLTestCommand(const CCLTestCommand& other) : CCLCommandT(other) {}

  int Run(QVProgramType, CContextLocal*) override { return QV_STATUS_OK; }
  using CCLCommand::Run;

  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Value(self.m_count);
    a.Value(self.m_size);
    a.Value(self.m_region);
    a.Vector(self.m_kEventWaitList);
    a.String(self.m_name);
    a.Strings(self.m_kSources);
    a.Vector(self.m_kBuffer);
  }
  void LogFields(CJsonLog& log) const { log.Log("m_count", "%u", m_count); }

  static const CRTTI ms_kRTTI;

  cl_command_queue m_cmdQueue = nullptr;
  uint32_t m_count = 0;
  uint64_t m_size = 0;
  uint64_t m_region[3] = {};
  std::vector<cl_event> m_kEventWaitList;
  std::string m_name;
  std::vector<std::string> m_kSources;
  std::vector<char> m_kBuffer;
};
const CRTTI CCLTestCommand::ms_kRTTI("CCLTestCommand", &CCLCommand::ms_kRTTI);

template <class T>
T* Fake(uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

CCLTestCommand* MakeFilled() {
  CCLTestCommand* c = new CCLTestCommand;
  c->SetName("test");
  c->m_cmdQueue = Fake<_cl_command_queue>(0x1000);
  c->m_count = 7;
  c->m_size = 0x123456789ull;
  c->m_region[0] = 1;
  c->m_region[1] = 2;
  c->m_region[2] = 3;
  c->m_kEventWaitList = {Fake<_cl_event>(0x2000), nullptr, Fake<_cl_event>(0x3000)};
  c->m_name = "name";
  c->m_kSources = {"kernel void a() {}", "", "b"};
  c->m_kBuffer = {1, 2, 3, 4, 5};
  return c;
}

// A command shaped like the launch command: a list of per-entry records
// (handle, reference to a data command) resolved by Link, and a list of byte
// vectors.
class CCLSnapshotCommand : public CCLCommandT<CCLSnapshotCommand> {
 public:
  using Snapshot = std::pair<cl_mem, CPointer<CStaticData>>;
  CCLSnapshotCommand() = default;
  CCLSnapshotCommand(const CCLSnapshotCommand& other) : CCLCommandT(other) {}

  int Run(QVProgramType, CContextLocal*) override { return QV_STATUS_OK; }
  using CCLCommand::Run;

  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.List(self.m_kSnapshots, 16, [&a](auto& entry) {
      a.Handle(entry.first);
      a.ObjectRef(entry.second);
    });
    a.List(self.m_binaries, 4, [&a](auto& bytes) { a.Vector(bytes); });
  }
  void LogFields(CJsonLog&) const {}
  void Link(CStream& stream, CMemberLink* link) override {
    CCLCommandT::Link(stream, link);
    for (Snapshot& entry : m_kSnapshots) entry.second = StreamLinkObject<CStaticData>(stream, link);
  }
  bool RegisterUniqueObject(CStream& stream) override {
    if (!CCLCommandT::RegisterUniqueObject(stream)) return false;
    for (Snapshot& entry : m_kSnapshots)
      if (entry.second && !entry.second->RegisterUniqueObject(stream)) return false;
    return true;
  }

  static const CRTTI ms_kRTTI;

  std::vector<Snapshot> m_kSnapshots;
  std::vector<std::vector<unsigned char>> m_binaries;
};
const CRTTI CCLSnapshotCommand::ms_kRTTI("CCLSnapshotCommand", &CCLCommand::ms_kRTTI);

class CLCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CCLTestCommand::RegisterFactory();
    CCLSnapshotCommand::RegisterFactory();
  }
  void TearDown() override {
    CObject::ms_pkFactory->erase("CCLTestCommand");
    CObject::ms_pkFactory->erase("CCLSnapshotCommand");
  }
};

}  // namespace

TEST_F(CLCommandTest, DescriptorsAndFactories) {
  EXPECT_STREQ("CCLCommand", CCLCommand::ms_kRTTI.GetName());
  EXPECT_EQ(&CCommand::ms_kRTTI, CCLCommand::ms_kRTTI.GetParent());
  CPointer<CCLTestCommand> c(new CCLTestCommand);
  EXPECT_TRUE(c->IsDerivedFromClass(&CCLCommand::ms_kRTTI));
  EXPECT_STREQ("CCLTestCommand", c->GetRTTIName());

  // "CCLCommand" is not loadable, even once registered.
  CCLCommand::RegisterFactory();
  std::vector<char> body = vorn_test::CBodyWriter().Root("CCLCommand", 0x10).Bytes();
  CStream stream;
  CLogCapture log;
  EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  CObject::ms_pkFactory->erase("CCLCommand");
}

TEST_F(CLCommandTest, PayloadRoundTripKeepsEveryField) {
  CPointer<CCLTestCommand> c(MakeFilled());
  // 8 handle + 4 + 8 + 24 + (4 + 24) + (4 + 4) + (4 + 4 + 18 + 4 + 4 + 1) + (4 + 5)
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 124, c->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(c);

  std::vector<char> body = vorn_test::SaveBody({c});
  CStream loaded;
  ASSERT_EQ(1, loaded.Load(body.data(), static_cast<int>(body.size()), 0));
  CCLTestCommand* copy = loaded.GetObjectAt(0)->As<CCLTestCommand>();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ("test", copy->GetName());
  EXPECT_EQ(c->m_cmdQueue, copy->m_cmdQueue);
  EXPECT_EQ(7u, copy->m_count);
  EXPECT_EQ(c->m_size, copy->m_size);
  EXPECT_EQ(3u, copy->m_region[2]);
  EXPECT_EQ(c->m_kEventWaitList, copy->m_kEventWaitList);
  EXPECT_EQ("name", copy->m_name);
  EXPECT_EQ(c->m_kSources, copy->m_kSources);
  EXPECT_EQ(c->m_kBuffer, copy->m_kBuffer);
}

TEST_F(CLCommandTest, EmptyCommandRoundTrips) {
  CPointer<CCLTestCommand> c(new CCLTestCommand);
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 8 + 4 + 8 + 24 + 4 + 4 + 4 + 4, c->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(c);
}

TEST_F(CLCommandTest, EveryTruncationFailsTheLoad) {
  CPointer<CCLTestCommand> c(MakeFilled());
  std::vector<char> body = vorn_test::SaveBody({c});
  CLogCapture log;
  for (size_t n = 1; n < body.size(); ++n) {
    CStream stream;
    EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(n), 0)) << n;
  }
}

TEST_F(CLCommandTest, OversizedCountsFailTheLoad) {
  CPointer<CCLTestCommand> c(MakeFilled());
  std::vector<char> body = vorn_test::SaveBody({c});
  // Offsets of the counts: after the head, the handle, 4 + 8 + 24 bytes of scalars.
  size_t head = 10 + 4 + std::strlen("CCLTestCommand") + 8 + 4 + 4;
  size_t waitCount = head + 8 + 4 + 8 + 24;
  size_t sourcesCount = waitCount + 4 + 24 + 8;
  CLogCapture log;
  for (size_t at : {waitCount, sourcesCount}) {
    for (int32_t bad : {-1, 0x7fffffff}) {
      std::vector<char> broken = body;
      std::memcpy(broken.data() + at, &bad, 4);
      CStream stream;
      EXPECT_EQ(0, stream.Load(broken.data(), static_cast<int>(broken.size()), 0)) << at << " " << bad;
    }
  }
}

TEST_F(CLCommandTest, PerEntryListsAndObjectReferencesRoundTrip) {
  CPointer<CCLSnapshotCommand> c(new CCLSnapshotCommand);
  const char first[] = "abcd", second[] = "0123456789";
  CStaticData* a = new CStaticData;
  a->Record(first, 4);
  CStaticData* b = new CStaticData;
  b->Record(second, 10);
  c->m_kSnapshots = {{Fake<_cl_mem>(0x10), a}, {Fake<_cl_mem>(0x20), b}};
  c->m_binaries = {{1, 2, 3}, {}, {9}};
  // 4 + 2 x (8 + 8), then 4 + (4 + 3) + 4 + (4 + 1).
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 36 + 20, c->GetDiskUsed());

  std::unique_ptr<CStream> loaded = vorn_test::ExpectRoundTrip(c);
  ASSERT_EQ(1, loaded->GetObjectCount());
  CCLSnapshotCommand* copy = loaded->GetObjectAt(0)->As<CCLSnapshotCommand>();
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(2u, copy->m_kSnapshots.size());
  EXPECT_EQ(Fake<_cl_mem>(0x20), copy->m_kSnapshots[1].first);
  ASSERT_NE(nullptr, copy->m_kSnapshots[0].second.Get());
  ASSERT_NE(nullptr, copy->m_kSnapshots[1].second.Get());
  EXPECT_EQ(0, std::memcmp(second, copy->m_kSnapshots[1].second->GetData(), 10));
  EXPECT_EQ(c->m_binaries, copy->m_binaries);

  // A cut inside the command's record, or an entry count larger than the
  // bytes left, fails the load.
  std::vector<char> body = vorn_test::SaveBody({c});
  CLogCapture log;
  for (size_t n = 1; n < 10 + static_cast<size_t>(c->GetDiskUsed()); ++n) {
    CStream stream;
    EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(n), 0)) << n;
  }
  size_t count = 10 + 4 + std::strlen("CCLSnapshotCommand") + 8 + 4;
  std::vector<char> broken = body;
  int32_t bad = 0x10000;
  std::memcpy(broken.data() + count, &bad, 4);
  CStream stream;
  EXPECT_EQ(0, stream.Load(broken.data(), static_cast<int>(broken.size()), 0));
}

TEST_F(CLCommandTest, CopyKeepsTheNameOnly) {
  CPointer<CCLTestCommand> c(MakeFilled());
  CPointer<CObject> copy(c->CopyConstructTo());
  CCLTestCommand* t = copy->As<CCLTestCommand>();
  ASSERT_NE(nullptr, t);
  EXPECT_EQ("test", t->GetName());
  EXPECT_EQ(nullptr, t->m_cmdQueue);
  EXPECT_EQ(0u, t->m_count);
  EXPECT_TRUE(t->m_kEventWaitList.empty());
  EXPECT_TRUE(t->m_kSources.empty());
  EXPECT_GT(c->GetMemoryUsed(), c->CCLCommand::GetMemoryUsed());
}

TEST_F(CLCommandTest, LogWritesTheHeadAndDiskUsed) {
  CPointer<CCLTestCommand> c(MakeFilled());
  CJsonLog log;
  c->DumpLog(log);
  std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("\"RTTI    \" : \"CCLTestCommand\""));
  EXPECT_NE(std::string::npos, text.find("\"DiskUsed\" : \"" + std::to_string(c->GetDiskUsed()) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"m_count\" : \"7\""));
}

// The shared Run steps.

TEST(CLRun, MissingHandlesFailWithTheFirstName) {
  CContextLocal context;
  cl_command_queue published = Fake<_cl_command_queue>(0x10);
  cl_context nullEntry = Fake<_cl_context>(0x20);
  QVResMap_Set(&context, published, Fake<_cl_command_queue>(0x99));
  context.GetResMap().Set(0x20, nullptr);

  struct Case {
    const char* label;
    cl_context recorded;
  } cases[] = {{"recorded 0", nullptr}, {"no entry", Fake<_cl_context>(0x30)}, {"null object", nullEntry}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    CLogCapture log;
    CCLRun run("CCLTest", &context);
    EXPECT_EQ(Fake<_cl_command_queue>(0x99), run.Handle(published, "commandQueue"));
    EXPECT_EQ(nullptr, run.Handle(k.recorded, "context"));
    EXPECT_EQ(nullptr, run.Handle(published, "commandQueue"));  // nothing after a failure
    EXPECT_EQ(nullptr, run.Handle(Fake<_cl_mem>(0x40), "buffer"));
    EXPECT_TRUE(run.Failed());
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, run.Status());
    EXPECT_EQ(1, log.Count("CCLTest: context is null"));
    EXPECT_EQ(1, log.Errors());
  }
  // A null replay context resolves nothing.
  CLogCapture log;
  CCLRun run("CCLTest", nullptr);
  EXPECT_EQ(nullptr, run.Handle(published, "commandQueue"));
  EXPECT_EQ(1, log.Count("CCLTest: commandQueue is null"));
}

TEST(CLRun, PointersTranslateInsideBoundRanges) {
  CContextLocal context;
  std::vector<char> live(256);
  QVBufMap_Set(&context, Fake<char>(0x10000), live.data(), live.size());
  {
    CCLRun run("CCLTest", &context);
    EXPECT_EQ(live.data() + 16, run.Pointer(Fake<char>(0x10010)));
    EXPECT_EQ(live.data() + 16, run.Pointer(Fake<char>(0x10010), 240));
    EXPECT_FALSE(run.Failed());
  }
  for (size_t len : {size_t(241), size_t(1)}) {
    CLogCapture log;
    CCLRun run("CCLTest", &context);
    char* recorded = Fake<char>(len == 1 ? 0x10100 : 0x10010);
    EXPECT_EQ(nullptr, run.Pointer(recorded, len));
    EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, run.Status());
    EXPECT_EQ(1, log.Count("CCLTest: ptr(" + Format("%p", static_cast<void*>(recorded)) + ", nullptr) is null"));
  }
  // Classes that name the pointer otherwise; a recorded 0 is untranslated too.
  CLogCapture log;
  CCLRun run("CCLEnqueueSVMMap", &context);
  EXPECT_EQ(nullptr, run.Pointer(static_cast<void*>(nullptr), 1, "svm_ptr"));
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, run.Status());
  EXPECT_EQ(1, log.Count("CCLEnqueueSVMMap: svm_ptr(" + Format("%p", nullptr) + ", nullptr) is null"));
}

TEST(CLRun, LiveListLeavesOutSkippedEventsAndFailsOnUnknownOnes) {
  CContextLocal context;
  QVResMap_Set(&context, Fake<_cl_event>(0x1), Fake<_cl_event>(0x11));
  QVResMap_Set(&context, Fake<_cl_event>(0x2), nullptr);  // published after an external-memory skip
  QVResMap_Set(&context, Fake<_cl_event>(0x3), Fake<_cl_event>(0x33));
  context.GetResMap().Set(0x4, Fake<void>(0x44), 0, RES_KIND_DEVICE);
  {
    CCLRun run("CCLTest", &context);
    CCLLiveList<cl_event> list =
        run.LiveList(std::vector<cl_event>{Fake<_cl_event>(0x3), Fake<_cl_event>(0x2), Fake<_cl_event>(0x1)});
    ASSERT_EQ(2u, list.Count());
    EXPECT_EQ(Fake<_cl_event>(0x33), list.Data()[0]);
    EXPECT_EQ(Fake<_cl_event>(0x11), list.Data()[1]);
    CCLLiveList<cl_event> empty = run.LiveList(std::vector<cl_event>{});
    EXPECT_EQ(0u, empty.Count());
    EXPECT_EQ(nullptr, empty.Data());
    EXPECT_FALSE(run.Failed());
  }
  // Never published, a recorded 0, or an entry of another kind: no NULL goes
  // to the driver, the run ends.
  for (cl_event unknown : {Fake<_cl_event>(0x5), static_cast<cl_event>(nullptr), Fake<_cl_event>(0x4)}) {
    SCOPED_TRACE(Format("%p", static_cast<void*>(unknown)));
    CLogCapture log;
    CCLRun run("CCLTest", &context);
    CCLLiveList<cl_event> list = run.LiveList(std::vector<cl_event>{Fake<_cl_event>(0x1), unknown});
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, run.Status());
    EXPECT_EQ(1, log.Count("CCLTest: event is null"));
    EXPECT_EQ(1, log.Errors());
  }
}

TEST(CLRun, HandlesOfAnotherKindAreMissing) {
  CContextLocal context;
  CCLRun publisher("CCLTest", &context);
  context.SetReleaser([](int, void*) {});  // fake objects: nothing to give back
  publisher.Publish(Fake<_cl_context>(0x10), Fake<_cl_context>(0x11));
  publisher.Publish(Fake<_cl_kernel>(0x20), Fake<_cl_kernel>(0x21));
  context.GetResMap().Set(0x30, Fake<void>(0x31));  // made without a kind: seen by every look-up
  {
    CCLRun run("CCLTest", &context);
    EXPECT_EQ(Fake<_cl_context>(0x11), run.Handle(Fake<_cl_context>(0x10), "context"));
    EXPECT_EQ(Fake<_cl_kernel>(0x21), run.Handle(Fake<_cl_kernel>(0x20), "kernel"));
    EXPECT_EQ(Fake<_cl_kernel>(0x31), run.Handle(Fake<_cl_kernel>(0x30), "kernel"));
    EXPECT_FALSE(run.Failed());
  }
  struct Case {
    uintptr_t recorded;
    const char* message;
    int (*look)(CCLRun&, uintptr_t);
  } cases[] = {
      {0x10, "CCLTest: kernel is null",
       [](CCLRun& r, uintptr_t v) { return r.Handle(Fake<_cl_kernel>(v), "kernel") ? 1 : 0; }},
      {0x20, "CCLTest: context is null",
       [](CCLRun& r, uintptr_t v) { return r.Handle(Fake<_cl_context>(v), "context") ? 1 : 0; }},
      {0x10, "CCLTest: commandQueue is null",
       [](CCLRun& r, uintptr_t v) { return r.Handle(Fake<_cl_command_queue>(v), "commandQueue") ? 1 : 0; }},
      {0x20, "CCLTest: event is null",
       [](CCLRun& r, uintptr_t v) { return static_cast<int>(r.LiveList(std::vector<cl_event>{Fake<_cl_event>(v)}).Count()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CLogCapture log;
    CCLRun run("CCLTest", &context);
    EXPECT_EQ(0, c.look(run, c.recorded));
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, run.Status());
    EXPECT_EQ(1, log.Count(c.message));
  }
  // Plain look-ups of a command see nothing of another kind either.
  EXPECT_EQ(nullptr, CLResMapGet(&context, Fake<_cl_mem>(0x20)));
  EXPECT_EQ(Fake<_cl_mem>(0x31), CLResMapGet(&context, Fake<_cl_mem>(0x30)));
}

TEST(CLRun, CheckReportsTheCallOnce) {
  CLogCapture log;
  CCLRun run("CCLTest", nullptr);
  EXPECT_TRUE(run.Check(CL_SUCCESS, "clFinish"));
  EXPECT_FALSE(run.Check(CL_OUT_OF_RESOURCES, "clFinish"));
  EXPECT_FALSE(run.Check(CL_INVALID_VALUE, "clFlush"));
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, run.Status());
  CCLRun other("CCLTest", nullptr);
  EXPECT_FALSE(other.Check(CL_INVALID_VALUE, "clBuildProgram", "is failed"));
  EXPECT_EQ(1, log.Count("CCLTest: clFinish is fail(-5)"));
  EXPECT_EQ(1, log.Count("CCLTest: clBuildProgram is failed(-30)"));
  EXPECT_EQ(2, log.Errors());
}

// Releases handed to a replay context's releaser, in order.
std::vector<std::pair<int, void*>> g_kReleased;
void RecordRelease(int kind, void* live) { g_kReleased.emplace_back(kind, live); }
void RecordSvmFree(void* context, void* live) {
  EXPECT_EQ(Fake<void>(0x11), context);
  g_kReleased.emplace_back(RES_KIND_SVM, live);
}

TEST(CLRun, PublishOverwritesWithCountOneReleasingWhatItReplaces) {
  g_kReleased.clear();
  {
    CContextLocal context;
    context.SetReleaser(&RecordRelease);
    cl_mem recorded = Fake<_cl_mem>(0x50);
    CCLRun run("CCLTest", &context);
    run.Publish(recorded, Fake<_cl_mem>(0x51));
    context.GetResMap().IncrementReferences(0x50);  // a replayed retain
    run.Publish(recorded, Fake<_cl_mem>(0x52));
    const CResourceMap::_Data* entry = context.GetResMap().Find(0x50);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Fake<_cl_mem>(0x52), entry->handle);
    EXPECT_EQ(1, entry->references);
    EXPECT_EQ(0, entry->type);
    EXPECT_EQ(RES_KIND_MEM, entry->kind);
    EXPECT_TRUE(entry->owned);
    // The replaced object got both counted references back.
    const std::vector<std::pair<int, void*>> twice = {{RES_KIND_MEM, Fake<void>(0x51)},
                                                      {RES_KIND_MEM, Fake<void>(0x51)}};
    EXPECT_EQ(twice, g_kReleased);
    run.Publish(static_cast<cl_mem>(nullptr), Fake<_cl_mem>(0x53));
    EXPECT_EQ(1u, context.GetResMap().GetMap().size());

    // An entry the replay did not make, or an object published again, is not released.
    QVResMap_Set(&context, Fake<_cl_mem>(0x54), Fake<_cl_mem>(0x55));
    run.Publish(Fake<_cl_mem>(0x54), Fake<_cl_mem>(0x56));
    run.Publish(recorded, Fake<_cl_mem>(0x52));
    EXPECT_EQ(twice, g_kReleased);
    // Devices are found, not created: never owned.
    run.Publish(Fake<_cl_device_id>(0x57), Fake<_cl_device_id>(0x58));
    EXPECT_FALSE(context.GetResMap().Find(0x57)->owned);

    // Nothing is published after a failure.
    run.Fail(QV_STATUS_CL_CALL_FAILED, "x");
    run.Publish(Fake<_cl_mem>(0x60), Fake<_cl_mem>(0x61));
    EXPECT_EQ(nullptr, context.GetResMap().Find(0x60));
    g_kReleased.clear();
  }
  // The context gives back what is left when it goes: 0x52 and 0x56.
  ASSERT_EQ(2u, g_kReleased.size());
}

TEST(CLRun, ContextReleasesOwnedObjectsEventsFirstContextsLast) {
  g_kReleased.clear();
  {
    CContextLocal context;
    context.SetReleaser(&RecordRelease);
    CCLRun run("CCLTest", &context);
    run.Publish(Fake<_cl_context>(0x1), Fake<_cl_context>(0x11));
    run.Publish(Fake<_cl_command_queue>(0x2), Fake<_cl_command_queue>(0x12));
    run.Publish(Fake<_cl_program>(0x3), Fake<_cl_program>(0x13));
    run.Publish(Fake<_cl_kernel>(0x4), Fake<_cl_kernel>(0x14));
    run.Publish(Fake<_cl_mem>(0x5), Fake<_cl_mem>(0x15));
    run.Publish(Fake<_cl_event>(0x6), Fake<_cl_event>(0x16));
    run.Publish(Fake<_cl_event>(0x7), static_cast<cl_event>(nullptr));  // skipped call: nothing held
    run.Publish(Fake<_cl_device_id>(0x8), Fake<_cl_device_id>(0x18));
    QVResMap_Set(&context, Fake<_cl_mem>(0x9), Fake<_cl_mem>(0x19));  // not the replay's
    context.GetResMap().IncrementReferences(0x3);                   // retained once more
    context.GetResMap().IncrementReferences(0x5);
    context.GetResMap().DecrementReferences(0x5);
    context.AddOwnedSvm(Fake<void>(0x1a), Fake<void>(0x11), &RecordSvmFree);
    context.AddOwnedSvm(Fake<void>(0x1b), Fake<void>(0x11), &RecordSvmFree);
    EXPECT_EQ(Fake<void>(0x11), context.TakeOwnedSvm(Fake<void>(0x1b)));  // a replayed free
    EXPECT_EQ(nullptr, context.TakeOwnedSvm(Fake<void>(0x1b)));
    int queues = 0;
    context.ForEachLive(RES_KIND_QUEUE, [&queues](void* live) { queues += live == Fake<void>(0x12); });
    EXPECT_EQ(1, queues);
  }
  const std::vector<std::pair<int, void*>> expected = {
      {RES_KIND_EVENT, Fake<void>(0x16)},   {RES_KIND_KERNEL, Fake<void>(0x14)},
      {RES_KIND_MEM, Fake<void>(0x15)},     {RES_KIND_SVM, Fake<void>(0x1a)},
      {RES_KIND_PROGRAM, Fake<void>(0x13)}, {RES_KIND_PROGRAM, Fake<void>(0x13)},
      {RES_KIND_QUEUE, Fake<void>(0x12)},   {RES_KIND_CONTEXT, Fake<void>(0x11)}};
  EXPECT_EQ(expected, g_kReleased);
  g_kReleased.clear();
}

TEST(CLRun, ExternalMemoryAndNullPointerMessages) {
  CContextLocal context;
  QVResMap_Set(&context, Fake<_cl_mem>(0x70), Fake<_cl_mem>(0x71), 1);
  QVResMap_Set(&context, Fake<_cl_mem>(0x80), Fake<_cl_mem>(0x81));
  CLogCapture log;
  CCLRun run("CCLEnqueueReadBuffer", &context);
  int type = -1;
  EXPECT_EQ(Fake<_cl_mem>(0x71), run.Handle(Fake<_cl_mem>(0x70), "clMem", &type));
  EXPECT_EQ(1, type);
  EXPECT_EQ(Fake<_cl_mem>(0x81), run.Handle(Fake<_cl_mem>(0x80), "clMem", &type));
  EXPECT_EQ(0, type);
  EXPECT_TRUE(run.External(Fake<_cl_mem>(0x70), "clEnqueueReadBuffer"));
  EXPECT_FALSE(run.External(Fake<_cl_mem>(0x80), "clEnqueueReadBuffer"));
  EXPECT_FALSE(run.External(Fake<_cl_mem>(0x90), "clEnqueueReadBuffer"));
  EXPECT_EQ(QV_STATUS_OK, run.NullPointerNoError());
  EXPECT_FALSE(run.Failed());
  EXPECT_EQ(1, log.Count("CCLEnqueueReadBuffer: clEnqueueReadBuffer can't be used with external memory"));
  EXPECT_EQ(1, log.Count("CCLEnqueueReadBuffer: key m_ptr is null but no error."));
}

TEST(CLRun, RecordListCopiesOrEmpties) {
  const cl_event events[] = {Fake<_cl_event>(0x1), Fake<_cl_event>(0x2), Fake<_cl_event>(0x3)};
  std::vector<cl_event> list{Fake<_cl_event>(0x9)};
  CLRecordList(list, events, 2);
  EXPECT_EQ((std::vector<cl_event>{events[0], events[1]}), list);
  CLRecordList(list, static_cast<const cl_event*>(nullptr), 5);
  EXPECT_TRUE(list.empty());
}

TEST(CLRun, EventPlaceOnlyWhenWanted) {
  cl_event live = Fake<_cl_event>(0x1);
  EXPECT_EQ(nullptr, CLEventPlace(nullptr, live));
  EXPECT_EQ(nullptr, live);
  EXPECT_EQ(&live, CLEventPlace(Fake<_cl_event>(0x5), live));
  EXPECT_EQ(&live, CLEventPlace(nullptr, live, true));
}

// On an OpenCL device.

namespace {

// Signals when handled; the job holds no OpenCL object.
class CFlagJob : public CJob {
 public:
  explicit CFlagJob(std::atomic<int>* handled) : m_pkHandled(handled) {}
  void Handle() override { ++*m_pkHandled; }

 private:
  std::atomic<int>* m_pkHandled;
};

}  // namespace

class CLCommandOnDevice : public vorn_test::CCLDeviceFixture {};

TEST_F(CLCommandOnDevice, ProfileReleasesAnUnrecordedEventOnce) {
  // A user event: the driver holds no reference of its own that it could drop
  // while the counts are compared.
  cl_int err = CL_SUCCESS;
  cl_event event = QV::clCreateUserEvent(m_context, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, QV::clRetainEvent(event));  // stands for the job's retain
  cl_uint before = vorn_test::EventReferences(event);

  std::atomic<int> handled{0};
  CCLRun run("CCLTest", nullptr);
  run.Profile(new CFlagJob(&handled), nullptr, event);  // not recorded: released here
  EXPECT_EQ(before - 1, vorn_test::EventReferences(event));
  run.Profile(new CFlagJob(&handled), Fake<_cl_event>(0x5), event);  // recorded: kept
  EXPECT_EQ(before - 1, vorn_test::EventReferences(event));
  while (handled.load() < 2) std::this_thread::yield();
  QV::clSetUserEventStatus(event, CL_COMPLETE);
  QV::clReleaseEvent(event);
}

TEST_F(CLCommandOnDevice, SaveMemObjectsDataReadsTheWholeBuffer) {
  std::vector<int> values(64);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 3);
  cl_int err = CL_SUCCESS;
  cl_mem buffer = QV::clCreateBuffer(m_context, CL_MEM_COPY_HOST_PTR | CL_MEM_READ_WRITE,
                                     values.size() * sizeof(int), values.data(), &err);
  ASSERT_EQ(CL_SUCCESS, err);
  CPointer<CStaticData> data(new CStaticData);
  EXPECT_EQ(QV_STATUS_OK, SaveMemObjectsData(m_queue, buffer, data));
  ASSERT_EQ(values.size() * sizeof(int), data->GetDataSize());
  EXPECT_EQ(0, std::memcmp(values.data(), data->GetData(), data->GetDataSize()));
  QV::clReleaseMemObject(buffer);

  CLogCapture log;
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, SaveMemObjectsData(m_queue, nullptr, data));
  EXPECT_EQ(1, log.Count("clGetMemObjectInfo is fail(-38)"));
}
