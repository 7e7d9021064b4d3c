#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Config.h"
#include "ContextLocal.h"
#include "DynamicData.h"
#include "JsonLog.h"
#include "Log.h"
#include "Program.h"
#include "StaticData.h"
#include "StreamTestUtil.h"
#include "Tensors.h"
#include "LogFile.h"

using namespace QV;

namespace {

const void* Ptr(uint64_t v) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(v)); }
const int* FdPtr(uint64_t v) { return reinterpret_cast<const int*>(static_cast<uintptr_t>(v)); }

// Restores the debug bit and the log settings a test changes.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bDebug = CConfig::GetInstance().m_bDebugBitTrue;
    m_ulMask = GetDebugMask();
    LogSetStderr(false);
  }
  void TearDown() override {
    CConfig::GetInstance().m_bDebugBitTrue = m_bDebug;
    QVDebug_SetLevel(m_ulMask);
    LogSetStderr(true);
  }
  static void SetDebug(bool on) { CConfig::GetInstance().m_bDebugBitTrue = on; }
  // Lines logged while `fn` runs with every level shown.
  static std::vector<CLogEntry> Capture(const std::function<void()>& fn) {
    QVDebug_SetLevel(~0UL);
    LogCaptureStart();
    fn();
    return LogCaptureStop();
  }
  static bool Logged(const std::vector<CLogEntry>& lines, int priority, const std::string& text) {
    for (const CLogEntry& e : lines)
      if (e.m_iPriority == priority && e.m_kText.find(text) != std::string::npos) return true;
    return false;
  }

  bool m_bDebug = false;
  unsigned long m_ulMask = 0;
};

// A record's payload starts after marker, class name, ID and name.
size_t PayloadOffset(const CObject* object) {
  return 10 + 4 + std::strlen(object->GetRTTIName()) + 8 + 4 + object->GetName().size();
}

template <class T>
T ReadAt(const std::vector<char>& body, size_t offset) {
  T v{};
  std::memcpy(&v, body.data() + offset, sizeof(T));
  return v;
}

template <class T>
void WriteAt(std::vector<char>& body, size_t offset, T v) {
  std::memcpy(body.data() + offset, &v, sizeof(T));
}

int64_t IdOf(const CObject* object) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(object)); }

// Sum of the records a set writes: its own and those of its members.
long long SetBytes(CTensorSet* set) {
  long long total = set->GetDiskUsed();
  for (const auto& e : set->GetDynamicData()) total += e.second->GetDiskUsed();
  if (auto* in = set->As<CInputTensors>())
    for (const auto& c : in->GetInputsForBitTrue()) total += c.second->GetDiskUsed();
  return total;
}

}  // namespace

TEST_F(DataTest, DynamicDataRoundTripKeepsRecordAndStartsUnbound) {
  CPointer<CDynamicData> data(new CDynamicData);
  data->SetName("input0");
  data->Record(7, Ptr(0x1000), (1ull << 32) + 16, FdPtr(0x2000));
  data->SetHostPtr(reinterpret_cast<void*>(0x3000));
  data->SetFd(9, true);
  EXPECT_EQ(vorn_test::RecordBytes(data), data->GetDiskUsed());

  std::vector<char> body = vorn_test::SaveBody({data});
  size_t at = PayloadOffset(data);
  ASSERT_EQ(at + 28, body.size());
  EXPECT_EQ(7, ReadAt<int32_t>(body, at));  // id, pointer, descriptor address, size
  EXPECT_EQ(0x1000u, ReadAt<uint64_t>(body, at + 4));
  EXPECT_EQ(0x2000u, ReadAt<uint64_t>(body, at + 12));
  EXPECT_EQ((1ull << 32) + 16, ReadAt<uint64_t>(body, at + 20));

  auto loaded = vorn_test::ExpectRoundTrip(data);
  auto* copy = loaded->GetObjectAt(0)->As<CDynamicData>();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ("input0", copy->GetName());
  EXPECT_EQ(7, copy->GetID());
  EXPECT_EQ(Ptr(0x1000), copy->GetPtr());
  EXPECT_EQ(FdPtr(0x2000), copy->GetFdPtr());
  EXPECT_EQ((1ull << 32) + 16, copy->GetSize());
  EXPECT_EQ(nullptr, copy->GetHostPtr());
  EXPECT_EQ(-1, copy->GetFd());
  EXPECT_FALSE(copy->IsProtected());
}

TEST_F(DataTest, StaticDataRoundTripKeepsBytesAndRecordedSize) {
  const char bytes[] = "abcdef";
  CPointer<CStaticData> data(new CStaticData);
  data->Record(bytes, 6);
  data->Allocate(9);  // the held bytes need not match the recorded size
  EXPECT_EQ(vorn_test::RecordBytes(data), data->GetDiskUsed());
  std::vector<char> body = vorn_test::SaveBody({data});
  size_t at = PayloadOffset(data);
  ASSERT_EQ(at + 20 + 9, body.size());
  EXPECT_EQ(6u, ReadAt<uint64_t>(body, at + 8));
  EXPECT_EQ(9, ReadAt<int32_t>(body, at + 16));

  auto loaded = vorn_test::ExpectRoundTrip(data);
  auto* copy = loaded->GetObjectAt(0)->As<CStaticData>();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(static_cast<const void*>(bytes), copy->GetPtr());
  EXPECT_EQ(6u, copy->GetSize());
  ASSERT_EQ(9u, copy->GetDataSize());
  EXPECT_EQ(0, std::memcmp("abcdef\0\0\0", copy->GetData(), 9));
}

TEST_F(DataTest, StaticDataLoadedFromAFileOwnsItsBytes) {
  // Blocks large enough to be kept in the file's read buffer, and a small one.
  std::vector<std::vector<char>> blocks = {std::vector<char>(CStream::SHARED_SLICE_MIN, 'a'),
                                           std::vector<char>(3 * CStream::SHARED_SLICE_MIN, 'b'),
                                           std::vector<char>(16, 'c')};
  CPointer<CProgram> program(new CProgram(QV_PROGRAM_ANY));
  for (const auto& b : blocks) {
    CStaticData* data = new CStaticData;
    data->Record(b.data(), b.size());
    program->AttachCommand(data);
  }
  std::string path = ::testing::TempDir() + "vorn_static_" + std::to_string(::getpid()) + ".qv";
  CStream saving;
  saving.Insert(program);
  ASSERT_EQ(1, saving.Save(path.c_str()));

  std::vector<CPointer<CStaticData>> loaded;
  {
    CStream loading;
    ASSERT_EQ(1, loading.Load(path.c_str()));
    CProgram* copy = loading.GetObjectAt(0)->As<CProgram>();
    ASSERT_NE(nullptr, copy);
    for (int i = 0; i < copy->GetCommandCount(); ++i)
      if (CPointer<CCommand> c = copy->GetCommand(i)) loaded.emplace_back(c->As<CStaticData>());
  }  // the stream and the program are gone; the data keep their bytes
  std::remove(path.c_str());
  ASSERT_EQ(blocks.size(), loaded.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].size(), loaded[i]->GetDataSize()) << i;
    EXPECT_EQ(0, std::memcmp(blocks[i].data(), loaded[i]->GetData(), blocks[i].size())) << i;
  }
  // Each holds bytes of its own: writing one leaves its neighbours alone.
  std::memset(loaded[0]->GetData(), 'x', loaded[0]->GetDataSize());
  EXPECT_EQ('b', loaded[1]->GetData()[0]);
  EXPECT_EQ('c', loaded[2]->GetData()[0]);
  loaded[1]->Allocate(blocks[1].size() + 1);
  EXPECT_EQ('b', loaded[1]->GetData()[blocks[1].size() - 1]);
  EXPECT_EQ(0, loaded[1]->GetData()[blocks[1].size()]);
}

TEST_F(DataTest, StaticDataRecordCopiesNowAndAllocateResizes) {
  char source[4] = {1, 2, 3, 4};
  CStaticData data;
  EXPECT_EQ(nullptr, data.GetData());
  EXPECT_EQ(QV_STATUS_OK, data.Record(source, 4));
  source[0] = 9;  // later changes are not seen
  ASSERT_NE(nullptr, data.GetData());
  EXPECT_EQ(1, data.GetData()[0]);
  data.Allocate(6);
  EXPECT_EQ(0, data.GetData()[5]);
  EXPECT_EQ(4u, data.GetSize());
  data.Allocate(2);
  EXPECT_EQ(2u, data.GetDataSize());
  EXPECT_EQ(QV_STATUS_OK, data.Record(nullptr, 16));  // nothing to read from
  EXPECT_EQ(nullptr, data.GetData());
  EXPECT_EQ(16u, data.GetSize());
}

TEST_F(DataTest, TensorSetsRoundTripKeepIdsOrderAndCopies) {
  const char in0[] = "in-zero", in5[] = "in-five";
  SetDebug(true);
  CPointer<CInputTensors> inputs(new CInputTensors);
  inputs->AddRecord(5, in5, sizeof(in5), nullptr);
  inputs->AddRecord(0, in0, sizeof(in0), FdPtr(0x40));
  CPointer<COutputTensors> outputs(new COutputTensors);
  outputs->AddRecord(3, Ptr(0x3000), 64, nullptr);
  outputs->AddRecord(-2, Ptr(0x2000), 32, nullptr);
  SetDebug(false);
  EXPECT_EQ(vorn_test::RecordBytes(inputs), SetBytes(inputs));
  EXPECT_EQ(vorn_test::RecordBytes(outputs), SetBytes(outputs));

  auto loadedIn = vorn_test::ExpectRoundTrip(inputs);
  auto* in = loadedIn->GetObjectAt(0)->As<CInputTensors>();
  ASSERT_NE(nullptr, in);
  std::vector<int> ids;
  for (const auto& e : in->GetDynamicData()) ids.push_back(e.second->GetID());
  EXPECT_EQ((std::vector<int>{0, 5}), ids);
  ASSERT_EQ(2u, in->GetInputsForBitTrue().size());
  EXPECT_EQ(5, in->GetInputsForBitTrue()[0].first);  // insertion order
  EXPECT_EQ(0, in->GetInputsForBitTrue()[1].first);
  EXPECT_STREQ(in5, in->GetInputsForBitTrue()[0].second->GetData());
  EXPECT_EQ(FdPtr(0x40), in->GetData(0)->GetFdPtr());
  EXPECT_EQ(nullptr, in->GetData(0)->GetHostPtr());

  auto loadedOut = vorn_test::ExpectRoundTrip(outputs);
  auto* out = loadedOut->GetObjectAt(0)->As<COutputTensors>();
  ASSERT_NE(nullptr, out);
  ASSERT_EQ(2u, out->GetDynamicData().size());
  EXPECT_EQ(-2, out->GetDynamicData().begin()->first);
  EXPECT_EQ(64u, out->GetData(3)->GetSize());
}

TEST_F(DataTest, EmptyTensorSetsSaveOnlyTheirCounts) {
  CPointer<CInputTensors> inputs(new CInputTensors);
  CPointer<COutputTensors> outputs(new COutputTensors);
  std::vector<char> in = vorn_test::SaveBody({inputs});
  std::vector<char> out = vorn_test::SaveBody({outputs});
  ASSERT_EQ(PayloadOffset(inputs) + 8, in.size());
  ASSERT_EQ(PayloadOffset(outputs) + 4, out.size());
  EXPECT_EQ(0, ReadAt<int32_t>(in, in.size() - 8));
  EXPECT_EQ(0, ReadAt<int32_t>(in, in.size() - 4));
  EXPECT_EQ(0, ReadAt<int32_t>(out, out.size() - 4));
  CContextLocal context;
  EXPECT_EQ(QV_STATUS_OK, inputs->Run(QV_PROGRAM_ANY, &context));
  EXPECT_EQ(QV_STATUS_OK, outputs->Run(QV_PROGRAM_ANY, &context));
  EXPECT_EQ(nullptr, outputs->GetData(4));
  EXPECT_TRUE(outputs->GetDynamicData().empty());
}

TEST_F(DataTest, DynamicDataRunPublishesWhatIsBound) {
  char host[32] = {};
  struct Case {
    const char* what;
    uint64_t ptr, fdPtr;
    bool bindHost, bindFd;
    bool range, fdEntry;
  } cases[] = {
      {"host pointer and descriptor", 0x1000, 0x40, true, true, true, true},
      {"no descriptor address", 0x1000, 0, true, true, true, false},
      {"no recorded pointer", 0, 0x40, true, true, false, true},
      {"unbound: descriptor entry only", 0x1000, 0x40, false, false, false, true},
  };
  for (const Case& c : cases) {
    CPointer<CDynamicData> data(new CDynamicData);
    data->Record(1, Ptr(c.ptr), sizeof(host), FdPtr(c.fdPtr));
    if (c.bindHost) data->SetHostPtr(host);
    if (c.bindFd) data->SetFd(11, true);
    CContextLocal context;
    EXPECT_EQ(QV_STATUS_OK, data->Run(QV_PROGRAM_INIT, &context)) << c.what;
    EXPECT_EQ(c.range ? 1u : 0u, context.GetBufMap().GetMap().size()) << c.what;
    if (c.range) {
      EXPECT_EQ(host + 8, QVBufMap_Get(&context, Ptr(c.ptr + 8))) << c.what;
    }
    int type = -1;
    const int* live = nullptr;
    EXPECT_EQ(c.fdEntry, QVResMap_Find(&context, FdPtr(c.fdPtr), &live, &type)) << c.what;
    if (c.fdEntry) {
      // The entry holds the bound descriptor itself.
      EXPECT_EQ(c.bindFd ? 11 : -1, CDynamicData::EntryDescriptor(live)) << c.what;
      EXPECT_EQ(c.bindFd ? 1 : 0, type) << c.what;
    }
  }
}

TEST_F(DataTest, RebindingBetweenRunsFollowsTheNewBinding) {
  char first[16] = {}, second[16] = {};
  CPointer<CDynamicData> data(new CDynamicData);
  data->Record(1, Ptr(0x1000), 16, FdPtr(0x40));
  CContextLocal context;
  data->SetHostPtr(first);
  data->SetFd(3, false);
  data->Run(QV_PROGRAM_ANY, &context);
  data->Run(QV_PROGRAM_ANY, &context);  // the same binding again is counted
  EXPECT_EQ(2, context.GetBufMap().GetMap().at(0x1000).references);
  data->SetHostPtr(second);
  data->SetFd(4, true);
  data->Run(QV_PROGRAM_ANY, &context);
  EXPECT_EQ(second + 2, QVBufMap_Get(&context, Ptr(0x1002)));
  EXPECT_EQ(1, context.GetBufMap().GetMap().at(0x1000).references);
  int type = 0;
  EXPECT_EQ(4, CDynamicData::EntryDescriptor(QVResMap_Get(&context, FdPtr(0x40), &type)));
  EXPECT_EQ(1, type);
  // Without a replay context nothing is published and nothing fails.
  EXPECT_EQ(QV_STATUS_OK, data->Run(QV_PROGRAM_ANY, nullptr));
}

TEST_F(DataTest, DynamicDataRunLogsItsBinding) {
  CPointer<CDynamicData> data(new CDynamicData);
  data->Record(1, Ptr(0x1000), (1ull << 32) + 5, nullptr);
  CContextLocal context;
  auto lines = Capture([&] { data->Run(QV_PROGRAM_ANY, &context); });
  EXPECT_TRUE(Logged(lines, LOG_INFO, "CDynamicData: ptr(0x1000, (nil)), size(5)"));
  EXPECT_TRUE(Logged(lines, LOG_INFO, "CDynamicData: fd ((nil), -1, 0x"));
  EXPECT_TRUE(Logged(lines, LOG_INFO, "bProtected(0)"));
}

TEST_F(DataTest, StaticDataRunPublishesTheBytesItHolds) {
  char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CPointer<CStaticData> data(new CStaticData);
  data->Record(bytes, 8);
  CContextLocal context;
  EXPECT_EQ(QV_STATUS_OK, data->Run(QV_PROGRAM_ANY, &context));
  EXPECT_EQ(data->GetData() + 7, QVBufMap_Get(&context, bytes + 7));
  data->Allocate(4);  // fewer bytes than recorded: only those are published
  data->Run(QV_PROGRAM_ANY, &context);
  EXPECT_EQ(data->GetData() + 3, QVBufMap_Get(&context, bytes + 3));
  EXPECT_EQ(nullptr, QVBufMap_Get(&context, bytes + 4));
  data->Allocate(0);
  CContextLocal fresh;
  data->Run(QV_PROGRAM_ANY, &fresh);
  EXPECT_TRUE(fresh.GetBufMap().GetMap().empty());
  EXPECT_EQ(QV_STATUS_OK, data->Run(QV_PROGRAM_ANY, nullptr));
}

TEST_F(DataTest, AddRecordReplacesAndKeepsOneCopyPerId) {
  char a[4] = {'a'}, b[4] = {'b'}, c[4] = {'c'};
  SetDebug(true);
  CPointer<CInputTensors> inputs(new CInputTensors);
  CPointer<COutputTensors> outputs(new COutputTensors);
  inputs->AddRecord(2, a, 4, nullptr);
  inputs->AddRecord(1, b, 4, nullptr);
  CPointer<CDynamicData> old = inputs->GetData(2);
  EXPECT_EQ(QV_STATUS_OK, inputs->AddRecord(2, c, 4, nullptr));
  EXPECT_EQ(QV_STATUS_OK, outputs->AddRecord(2, c, 4, nullptr));
  SetDebug(false);
  inputs->AddRecord(3, a, 4, nullptr);  // debug off: no copy

  EXPECT_EQ(1, old->GetReferences());  // released by the set
  EXPECT_EQ(3u, inputs->GetDynamicData().size());
  EXPECT_EQ(static_cast<const void*>(c), inputs->GetData(2)->GetPtr());
  const auto& copies = inputs->GetInputsForBitTrue();
  ASSERT_EQ(2u, copies.size());
  EXPECT_EQ(2, copies[0].first);  // replaced in place
  EXPECT_EQ('c', copies[0].second->GetData()[0]);
  EXPECT_EQ(1, copies[1].first);
  EXPECT_EQ(1u, outputs->GetDynamicData().size());
  EXPECT_EQ(outputs->GetDiskUsed() - 12, COutputTensors().GetDiskUsed());  // no copies
}

TEST_F(DataTest, BitTrueReplayFeedsTheRecordedInputs) {
  char recorded[8] = "record", client[8] = "client";
  SetDebug(true);
  CPointer<CInputTensors> inputs(new CInputTensors);
  inputs->AddRecord(0, recorded, 8, nullptr);
  std::memcpy(recorded, "changed", 8);  // the copy was taken at record time
  inputs->GetData(0)->SetHostPtr(client);

  CContextLocal on;
  EXPECT_EQ(QV_STATUS_OK, inputs->Run(QV_PROGRAM_ANY, &on));
  const char* fed = QVBufMap_Get(&on, static_cast<const char*>(recorded));
  ASSERT_NE(nullptr, fed);
  EXPECT_STREQ("record", fed);

  SetDebug(false);
  CContextLocal off;
  inputs->Run(QV_PROGRAM_ANY, &off);
  EXPECT_EQ(client, QVBufMap_Get(&off, static_cast<const char*>(recorded)));

  // A loaded program carries the copies.
  SetDebug(true);
  std::vector<char> body = vorn_test::SaveBody({inputs});
  CStream stream;
  ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  auto* loaded = stream.GetObjectAt(0)->As<CInputTensors>();
  ASSERT_NE(nullptr, loaded);
  loaded->GetData(0)->SetHostPtr(client);
  CContextLocal replay;
  loaded->Run(QV_PROGRAM_ANY, &replay);
  EXPECT_STREQ("record", QVBufMap_Get(&replay, static_cast<const char*>(recorded)));
}

namespace {

// A member that reports a given status and counts its runs.
class CProbeData : public CDynamicData {
 public:
  explicit CProbeData(int status, int* runs) : m_iStatus(status), m_piRuns(runs) {}
  int Run(QVProgramType, CContextLocal*) override {
    ++*m_piRuns;
    return m_iStatus;
  }

 private:
  int m_iStatus;
  int* m_piRuns;
};

template <class Set>
class CProbeSet : public Set {
 public:
  void Put(int id, CDynamicData* data) { this->m_kDynamicData[id] = data; }
};

}  // namespace

TEST_F(DataTest, AFailingMemberStopsTheSetsRun) {
  int runs[3] = {};
  CPointer<CProbeSet<CInputTensors>> inputs(new CProbeSet<CInputTensors>);
  CPointer<CProbeSet<COutputTensors>> outputs(new CProbeSet<COutputTensors>);
  auto fill = [&runs](auto& set) {
    set->Put(1, new CProbeData(QV_STATUS_OK, &runs[0]));
    set->Put(4, new CProbeData(QV_STATUS_CL_CALL_FAILED, &runs[1]));
    set->Put(9, new CProbeData(QV_STATUS_OK, &runs[2]));
  };
  fill(inputs);
  fill(outputs);
  CContextLocal context;
  int status = 0;
  auto lines = Capture([&] { status = inputs->Run(QV_PROGRAM_ANY, &context); });
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, status);
  EXPECT_TRUE(Logged(lines, LOG_ERROR, "InputTensors: DynamicData[4] is fail"));
  lines = Capture([&] { status = outputs->Run(QV_PROGRAM_ANY, &context); });
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, status);
  EXPECT_TRUE(Logged(lines, LOG_ERROR, "OutputTensors: DynamicData[4] is fail"));
  EXPECT_EQ(2, runs[0]);
  EXPECT_EQ(2, runs[1]);
  EXPECT_EQ(0, runs[2]);  // entries after the failure are not run
}

// Saved input set: {1 -> A, 5 -> B}, copies [(5, C), (1, D)].
class TensorLoadTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    SetDebug(true);
    m_pkSet = new CInputTensors;
    m_pkSet->AddRecord(5, m_acB, 4, nullptr);
    m_pkSet->AddRecord(1, m_acA, 4, nullptr);
    SetDebug(false);
    m_kBody = vorn_test::SaveBody({m_pkSet});
    m_iAt = PayloadOffset(m_pkSet);
  }
  // Offsets in the set's payload.
  size_t Count() const { return m_iAt; }
  size_t Key(int i) const { return m_iAt + 4 + 12 * static_cast<size_t>(i); }
  size_t Ref(int i) const { return Key(i) + 4; }
  size_t CopyCount() const { return m_iAt + 4 + 24; }
  size_t CopyKey(int i) const { return CopyCount() + 4 + 12 * static_cast<size_t>(i); }
  size_t CopyRef(int i) const { return CopyKey(i) + 4; }

  int Load(const std::vector<char>& body) {
    CStream stream;
    return stream.Load(body.data(), static_cast<int>(body.size()), 0);
  }

  char m_acA[4] = {'A'}, m_acB[4] = {'B'};
  CPointer<CInputTensors> m_pkSet;
  std::vector<char> m_kBody;
  size_t m_iAt = 0;
};

TEST_F(TensorLoadTest, MalformedPayloadsFailTheLoad) {
  ASSERT_EQ(1, Load(m_kBody));
  ASSERT_EQ(IdOf(m_pkSet->GetData(1)), ReadAt<int64_t>(m_kBody, Ref(0)));
  const int64_t copyId = IdOf(m_pkSet->GetInputsForBitTrue()[0].second);
  const int64_t dataId = IdOf(m_pkSet->GetData(5));
  const char* kCount = "bad element count";
  const char* kOrder = "tensor ids out of order or repeated";
  const char* kClass = "reference to an object of the wrong class";
  const char* kUnresolved = "unresolved tensor reference";
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> patch;
    const char* fault;  // the reason the load gives
  } cases[] = {
      {"map count beyond the bytes left", [&](auto& b) { WriteAt<int32_t>(b, Count(), 1 << 20); }, kCount},
      {"negative map count", [&](auto& b) { WriteAt<int32_t>(b, Count(), -1); }, kCount},
      {"copy count beyond the bytes left",
       [&](auto& b) { WriteAt<int32_t>(b, CopyCount(), 0x7fffffff); }, kCount},
      {"id differs from its key", [&](auto& b) { WriteAt<int32_t>(b, Key(0), 3); },
       "tensor id differs from its key"},
      {"keys out of order", [&](auto& b) { WriteAt<int32_t>(b, Key(1), 0); }, kOrder},
      {"repeated key", [&](auto& b) { WriteAt<int32_t>(b, Key(1), 1); }, kOrder},
      {"repeated copy key", [&](auto& b) { WriteAt<int32_t>(b, CopyKey(1), 5); }, kOrder},
      {"data reference to a static data", [&](auto& b) { WriteAt<int64_t>(b, Ref(1), copyId); }, kClass},
      {"copy reference to a dynamic data",
       [&](auto& b) { WriteAt<int64_t>(b, CopyRef(0), dataId); }, kClass},
      {"unresolved data reference", [&](auto& b) { WriteAt<int64_t>(b, Ref(0), 0); }, kUnresolved},
      {"unknown copy reference", [&](auto& b) { WriteAt<int64_t>(b, CopyRef(1), 0x1234); }, kUnresolved},
      {"truncated inside the pairs", [&](auto& b) { b.resize(Ref(1) + 3); }, kCount},
  };
  for (const Case& c : cases) {
    std::vector<char> body = m_kBody;
    c.patch(body);
    LogCaptureStart();
    EXPECT_EQ(0, Load(body)) << c.what;
    std::vector<CLogEntry> lines = LogCaptureStop();
    bool said = false;
    for (const CLogEntry& line : lines)
      said = said || line.m_kText.find(std::string(": ") + c.fault) != std::string::npos;
    EXPECT_TRUE(said) << c.what << ": no line says \"" << c.fault << "\"";
  }
}

TEST_F(TensorLoadTest, StaticDataBufferCountIsCheckedAgainstTheBytesLeft) {
  CPointer<CStaticData> data(new CStaticData);
  data->Record(m_acA, 4);
  std::vector<char> body = vorn_test::SaveBody({data});
  size_t count = PayloadOffset(data) + 16;
  ASSERT_EQ(4, ReadAt<int32_t>(body, count));
  WriteAt<int32_t>(body, count, 5);
  EXPECT_EQ(0, Load(body));
  WriteAt<int32_t>(body, count, -4);
  EXPECT_EQ(0, Load(body));
}

TEST_F(DataTest, JsonMembers) {
  CPointer<CDynamicData> data(new CDynamicData);
  data->Record(3, Ptr(0x1000), (1ull << 32) + 16, FdPtr(0x40));
  CPointer<COutputTensors> outputs(new COutputTensors);
  outputs->AddRecord(3, Ptr(0x1000), (1ull << 32) + 16, nullptr);
  CJsonLog log;
  data->DumpLog(log);
  std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("\"m_id    \" : \"3\""));
  EXPECT_NE(std::string::npos, text.find("\"m_ptr   \" : \"0x1000\""));
  EXPECT_NE(std::string::npos, text.find("\"m_fd_ptr\" : \"0x40\""));
  EXPECT_NE(std::string::npos, text.find("\"m_size  \" : \"16\""));  // low 32 bits
  CPointer<CStaticData> bytes(new CStaticData);
  bytes->Record("abc", 3);
  CJsonLog staticLog;
  bytes->DumpLog(staticLog);
  text = staticLog.Text();
  EXPECT_NE(std::string::npos, text.find("\"m_size   \" : \"3\""));
  EXPECT_NE(std::string::npos, text.find("\"m_ptr    \" : \"0x"));
  EXPECT_NE(std::string::npos, text.find(Format("\"m_kBuffer\" : \"%p\"", bytes->GetData())));
  CJsonLog setLog;
  outputs->DumpLog(setLog);
  text = setLog.Text();
  EXPECT_NE(std::string::npos, text.find("\"DynamicData\" : \n[\n{"));
  EXPECT_NE(std::string::npos, text.find("\"RTTI    \" : \"CDynamicData\""));
  EXPECT_NE(std::string::npos, text.find("\"DiskUsed\" : \"" + std::to_string(outputs->GetDiskUsed())));
}
