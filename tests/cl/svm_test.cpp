// Shared virtual memory commands: record on PoCL, stream, replay in a fresh
// replay context where the allocation is a buffer-map range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "cl/CLEnqueueSVMMap.h"
#include "cl/CLEnqueueSVMUnmap.h"
#include "cl/CLSVMAlloc.h"
#include "cl/CLSVMFree.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

char* Bytes(void* p) { return static_cast<char*>(p); }
std::string Ptr(const void* p) { return Format("%p", p); }

const cl_event kWait[] = {Fake<cl_event>(0x5100), Fake<cl_event>(0x5200)};

// Buffer-map entries without the used flag: base -> (new pointer, size, count).
std::vector<std::vector<uint64_t>> Ranges(CContextLocal& context) {
  std::vector<std::vector<uint64_t>> out;
  for (const auto& e : context.GetBufMap().GetMap())
    out.push_back({static_cast<uint64_t>(e.first), e.second.newPtr, e.second.size,
                   static_cast<uint64_t>(e.second.references)});
  return out;
}

// Saves the commands together, loads them and runs the loaded copies in order.
std::vector<int> ReplayLoaded(const std::vector<CObject*>& commands, CContextLocal& context) {
  std::vector<CPointer<CObject>> keep(commands.begin(), commands.end());
  std::vector<char> body = vorn_test::SaveBody(commands);
  CStream loaded;
  EXPECT_EQ(1, loaded.Load(body.data(), static_cast<int>(body.size()), 0));
  std::vector<int> statuses;
  for (int i = 0; i < loaded.GetObjectCount(); ++i)
    statuses.push_back(loaded.GetObjectAt(i)->As<CCommand>()->Run(QV_PROGRAM_ANY, &context));
  return statuses;
}

class SVM : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    Open(CL_QUEUE_PROFILING_ENABLE);
    QVResMap_Set(&m_kReplay, m_context, m_context);
    QVResMap_Set(&m_kReplay, m_queue, m_queue);
  }
  void TearDown() override {
    CConfig::GetInstance().m_bProfileCL = false;
    m_kReplay.ReleaseOwned();  // the events and allocations the replay made
    for (void* p : m_kAllocations) QV::clSVMFree(m_context, p);
    Close();
  }
  void* Alloc(size_t size) {
    void* p = QV::clSVMAlloc(m_context, CL_MEM_READ_WRITE, size, 0);
    if (p) m_kAllocations.push_back(p);
    return p;
  }
  // Binds [recorded, recorded + size) to a new allocation; returns it.
  void* Bind(void* recorded, size_t size) {
    void* live = Alloc(size);
    QVBufMap_Set(&m_kReplay, recorded, live, size);
    return live;
  }

  CContextLocal m_kReplay;
  std::vector<void*> m_kAllocations;
};

}  // namespace

// Stream layout, byte for byte, and the round trip of each class.
TEST(SVMStream, PayloadsInStreamOrder) {
  struct Case {
    std::function<CObject*()> make;
    std::vector<char> payload;
    int extra;  // bytes beyond the base part
  };
  const std::vector<Case> cases = {
      {[] {
         auto* c = new CCLSVMAlloc;
         c->Record(Fake<cl_context>(0x2000), CL_MEM_READ_WRITE | CL_MEM_SVM_FINE_GRAIN_BUFFER, 4096,
                   64, Fake<void*>(0x7000));
         return c;
       },
       CBodyWriter().U64(0x2000).U64(CL_MEM_READ_WRITE | CL_MEM_SVM_FINE_GRAIN_BUFFER).U64(4096)
           .I32(64).U64(0x7000).Bytes(),
       36},
      {[] {
         auto* c = new CCLSVMFree;
         c->Record(Fake<cl_context>(0x2000), Fake<void*>(0x7040));
         return c;
       },
       CBodyWriter().U64(0x2000).U64(0x7040).Bytes(), 16},
      {[] {
         auto* c = new CCLEnqueueSVMMap;
         c->Record(Fake<cl_command_queue>(0x3000), CL_TRUE, CL_MAP_WRITE, Fake<void*>(0x7000), 256,
                   2, kWait, Fake<cl_event>(0x5300));
         return c;
       },
       CBodyWriter().U64(0x3000).I32(1).U64(CL_MAP_WRITE).U64(0x7000).U64(256).I32(2).U64(0x5100)
           .U64(0x5200).U64(0x5300).Bytes(),
       48 + 16},
      {[] {
         auto* c = new CCLEnqueueSVMUnmap;
         c->Record(Fake<cl_command_queue>(0x3000), Fake<void*>(0x7000), 1, kWait,
                   Fake<cl_event>(0x5400));
         return c;
       },
       CBodyWriter().U64(0x3000).U64(0x7000).I32(1).U64(0x5100).U64(0x5400).Bytes(), 28 + 8},
      {[] {  // a NULL wait list records none, whatever the count
         auto* c = new CCLEnqueueSVMUnmap;
         c->Record(Fake<cl_command_queue>(0x3000), Fake<void*>(0x7000), 3, nullptr, nullptr);
         return c;
       },
       CBodyWriter().U64(0x3000).U64(0x7000).I32(0).U64(0).Bytes(), 28},
  };
  for (const Case& c : cases) {
    CPointer<CObject> object(c.make());
    SCOPED_TRACE(object->GetRTTIName());
    EXPECT_EQ(c.payload, vorn_test::PayloadBytes(object));
    EXPECT_EQ(static_cast<int>(c.payload.size()), c.extra);
    EXPECT_EQ(16 + static_cast<int>(std::strlen(object->GetRTTIName())) + c.extra,
              object->GetDiskUsed());
    vorn_test::ExpectSameBytesAfterReload(object);
    vorn_test::ExpectRoundTrip(object);
  }
}

TEST(SVMStream, TruncatedPayloadsFailTheLoad) {
  const std::vector<std::vector<char>> bodies = {
      // the pointer is cut short
      CBodyWriter().Root("CCLSVMAlloc", 0x91).U64(0x2000).U64(1).U64(4096).I32(0).I32(7).Bytes(),
      // three events announced, one there before the event handle
      CBodyWriter().Root("CCLEnqueueSVMMap", 0x92).U64(0x3000).I32(1).U64(1).U64(0x7000).U64(8)
          .I32(3).U64(0x5100).U64(0x5300).Bytes(),
      // a negative count
      CBodyWriter().Root("CCLEnqueueSVMUnmap", 0x93).U64(0x3000).U64(0x7000).I32(-1).U64(0).Bytes(),
  };
  CLogCapture log;
  for (const std::vector<char>& body : bodies) {
    CStream stream;
    EXPECT_NE(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
    EXPECT_EQ(0, stream.GetObjectCount());
  }
}

TEST(SVMStream, LogKeys) {
  CPointer<CCLEnqueueSVMMap> map(new CCLEnqueueSVMMap);
  map->Record(Fake<cl_command_queue>(0x3000), CL_FALSE, 0x100000003ull, Fake<void*>(0x7000),
              0x100000010ull, 2, kWait, nullptr);
  CPointer<CCLEnqueueSVMUnmap> unmap(new CCLEnqueueSVMUnmap);
  unmap->Record(Fake<cl_command_queue>(0x3000), Fake<void*>(0x7000), 1, kWait, Fake<cl_event>(0x5400));
  CPointer<CCLSVMAlloc> alloc(new CCLSVMAlloc);
  alloc->Record(Fake<cl_context>(0x2000), CL_MEM_READ_ONLY, 4096, 128, Fake<void*>(0x7000));
  CPointer<CCLSVMFree> free(new CCLSVMFree);
  free->Record(Fake<cl_context>(0x2000), Fake<void*>(0x7040));

  struct Case {
    CObject* object;
    std::vector<std::string> members;  // in order
  };
  const std::string wait = "\n[\n\"" + Ptr(kWait[0]) + "\",\n\"" + Ptr(kWait[1]) + "\"\n]";
  const std::vector<Case> cases = {
      {map,
       {"\"DiskUsed\" : \"" + std::to_string(map->GetDiskUsed()) + "\"",
        "\"m_cmdQueue      \" : \"" + Ptr(Fake<void*>(0x3000)) + "\"",
        "\"m_bBlockinMap   \" : \"false\"", "\"m_flags         \" : \"0x3\"",
        "\"m_svm_ptr       \" : \"" + Ptr(Fake<void*>(0x7000)) + "\"",
        "\"m_size          \" : \"16\"", "\"m_kEventWaitList\" : " + wait,
        "\"m_event         \" : \"" + Ptr(nullptr) + "\""}},
      {unmap,
       {"\"m_cmdQueue\" : \"" + Ptr(Fake<void*>(0x3000)) + "\"",
        "\"m_svm_ptr\" : \"" + Ptr(Fake<void*>(0x7000)) + "\"",
        "\"m_kEventWaitList\" : \n[\n\"" + Ptr(kWait[0]) + "\"\n]",
        "\"m_event\" : \"" + Ptr(Fake<void*>(0x5400)) + "\""}},
      {alloc,
       {"\"m_context  \" : \"" + Ptr(Fake<void*>(0x2000)) + "\"", "\"m_flags    \" : \"0x4\"",
        "\"m_size     \" : \"4096\"", "\"m_alignment\" : \"128\"",
        "\"m_ptr      \" : \"" + Ptr(Fake<void*>(0x7000)) + "\""}},
      {free,
       {"\"m_context\" : \"" + Ptr(Fake<void*>(0x2000)) + "\"",
        "\"m_ptr    \" : \"" + Ptr(Fake<void*>(0x7040)) + "\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->GetRTTIName());
    CJsonLog json;
    c.object->DumpLog(json);
    std::string text = json.Text();
    size_t at = 0;
    for (const std::string& member : c.members) {
      size_t found = text.find(member, at);
      EXPECT_NE(std::string::npos, found) << member << "\nin\n" << text;
      if (found != std::string::npos) at = found + member.size();
    }
  }
}

TEST(SVMStream, CopyKeepsTheNameOnly) {
  CCLEnqueueSVMMap map;
  map.SetName("map");
  map.Record(Fake<cl_command_queue>(0x3000), CL_TRUE, CL_MAP_READ, Fake<void*>(0x7000), 8, 2, kWait,
             Fake<cl_event>(0x5300));
  CPointer<CObject> copy(map.CopyConstructTo());
  EXPECT_EQ("map", copy->GetName());
  CPointer<CCLEnqueueSVMMap> empty(new CCLEnqueueSVMMap);
  EXPECT_EQ(vorn_test::PayloadBytes(empty), vorn_test::PayloadBytes(copy));
}

// Recorded on PoCL, saved, loaded and replayed: the recorded allocation and
// offsets into it reach the new allocation.
TEST_F(SVM, AllocMapUnmapFreeReplay) {
  VORN_REQUIRE_SVM(m_device);
  const size_t size = 1024;
  void* recorded = Alloc(size);  // stays allocated, so the replay gets another address
  ASSERT_NE(nullptr, recorded);
  cl_event mapEvent = nullptr, unmapEvent = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMMap(m_queue, CL_TRUE, CL_MAP_WRITE, Bytes(recorded) + 64, 256,
                                            0, nullptr, &mapEvent));
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMUnmap(m_queue, Bytes(recorded) + 64, 1, &mapEvent, &unmapEvent));
  ASSERT_EQ(CL_SUCCESS, QV::clFinish(m_queue));

  auto* alloc = new CCLSVMAlloc;
  alloc->Record(m_context, CL_MEM_READ_WRITE, size, 0, recorded);
  auto* map = new CCLEnqueueSVMMap;
  map->Record(m_queue, CL_TRUE, CL_MAP_WRITE, Bytes(recorded) + 64, 256, 0, nullptr, mapEvent);
  auto* unmap = new CCLEnqueueSVMUnmap;
  unmap->Record(m_queue, Bytes(recorded) + 64, 1, &mapEvent, unmapEvent);
  auto* free = new CCLSVMFree;
  free->Record(m_context, recorded);

  EXPECT_EQ((std::vector<int>{QV_STATUS_OK, QV_STATUS_OK}), ReplayLoaded({alloc, map}, m_kReplay));
  auto ranges = Ranges(m_kReplay);
  ASSERT_EQ(1u, ranges.size());
  char* live = reinterpret_cast<char*>(static_cast<uintptr_t>(ranges[0][1]));
  EXPECT_EQ(reinterpret_cast<uint64_t>(recorded), ranges[0][0]);
  EXPECT_NE(recorded, static_cast<void*>(live));
  EXPECT_EQ(size, ranges[0][2]);
  EXPECT_EQ(live + 64, QVBufMap_Get(&m_kReplay, Bytes(recorded) + 64, 256));
  ASSERT_TRUE(QVResMap_Get(&m_kReplay, mapEvent));
  EXPECT_EQ(CL_COMPLETE, [&] {
    cl_int state = 0;
    QV::clGetEventInfo(QVResMap_Get(&m_kReplay, mapEvent), CL_EVENT_COMMAND_EXECUTION_STATUS,
                       sizeof(state), &state, nullptr);
    return state;
  }());

  // Written through the replayed map, read back from the new allocation.
  std::vector<char> pattern(256);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + 1);
  std::memcpy(live + 64, pattern.data(), pattern.size());
  EXPECT_EQ(std::vector<int>{QV_STATUS_OK}, ReplayLoaded({unmap}, m_kReplay));
  EXPECT_EQ(ranges, Ranges(m_kReplay));  // map and unmap leave the ranges alone
  cl_event liveUnmap = QVResMap_Get(&m_kReplay, unmapEvent);
  ASSERT_TRUE(liveUnmap);
  ASSERT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &liveUnmap));
  std::vector<char> back(256);
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMMemcpy(m_queue, CL_TRUE, back.data(), live + 64, back.size(),
                                               0, nullptr, nullptr));
  EXPECT_EQ(pattern, back);

  // The free drops the range; a later map of the same pointer is untranslated.
  auto* again = new CCLEnqueueSVMMap;
  again->Record(m_queue, CL_TRUE, CL_MAP_READ, recorded, 8, 0, nullptr, nullptr);
  CLogCapture log;
  EXPECT_EQ((std::vector<int>{QV_STATUS_OK, QV_STATUS_UNTRANSLATED_PTR}), ReplayLoaded({free, again}, m_kReplay));
  EXPECT_TRUE(Ranges(m_kReplay).empty());
  EXPECT_EQ(1, log.Count("CCLEnqueueSVMMap: svm_ptr(" + Ptr(recorded) + ", nullptr) is null"));

  QV::clReleaseEvent(mapEvent);
  QV::clReleaseEvent(unmapEvent);
}

TEST_F(SVM, AllocAndFreeStatuses) {
  void* recorded = Fake<void*>(0x7000);
  void* huge = Fake<void*>(0x9000);
  struct Case {
    const char* what;
    std::function<CCommand*()> make;
    int status;
    std::string message;
    int level;  // the message's priority
  };
  const std::vector<Case> cases = {
      {"alloc failed at record time",
       [&] {
         auto* c = new CCLSVMAlloc;
         c->Record(Fake<cl_context>(0x2001), CL_MEM_READ_WRITE, 64, 0, nullptr);
         return c;
       },
       QV_STATUS_OK, "CCLSVMAlloc: key m_ptr is null but no error.", LOG_DEBUG},
      {"free of pointer 0",
       [&] {
         auto* c = new CCLSVMFree;
         c->Record(Fake<cl_context>(0x2001), nullptr);
         return c;
       },
       QV_STATUS_OK, "CCLSVMFree: key m_ptr is null but no error.", LOG_DEBUG},
      {"alloc without the context",
       [&] {
         auto* c = new CCLSVMAlloc;
         c->Record(Fake<cl_context>(0x2001), CL_MEM_READ_WRITE, 64, 0, recorded);
         return c;
       },
       QV_STATUS_NO_LIVE_OBJECT, "CCLSVMAlloc: context is null", LOG_ERROR},
      {"alloc refused",
       [&] {
         auto* c = new CCLSVMAlloc;
         c->Record(m_context, CL_MEM_READ_WRITE, size_t(1) << 62, 0, huge);
         return c;
       },
       QV_STATUS_CL_CALL_FAILED, "CCLSVMAlloc: clSVMAlloc is fail and ptr is null", LOG_ERROR},
      {"free of an unbound pointer",
       [&] {
         auto* c = new CCLSVMFree;
         c->Record(m_context, recorded);
         return c;
       },
       QV_STATUS_UNTRANSLATED_PTR, "CCLSVMFree: ptr(" + Ptr(recorded) + ", nullptr) is null", LOG_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPointer<CCommand> command(c.make());
    CLogCapture log;
    EXPECT_EQ(c.status, command->Run(QV_PROGRAM_INIT, &m_kReplay));
    ASSERT_EQ(1, log.Count(c.message));
    for (const CLogEntry& e : log.Stop()) {
      if (e.m_kText.find(c.message) != std::string::npos) {
        EXPECT_EQ(c.level, e.m_iPriority);
      }
    }
    EXPECT_TRUE(Ranges(m_kReplay).empty());
  }
}

TEST_F(SVM, FreeWithoutContextKeepsTheRange) {
  VORN_REQUIRE_SVM(m_device);
  void* recorded = Fake<void*>(0x7000);
  Bind(recorded, 128);
  auto before = Ranges(m_kReplay);
  CCLSVMFree free;
  free.Record(Fake<cl_context>(0x2001), Bytes(recorded) + 16);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, free.Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count("CCLSVMFree: context is null"));
  EXPECT_EQ(before, Ranges(m_kReplay));
}

TEST_F(SVM, AllocTwiceReplacesTheRange) {
  VORN_REQUIRE_SVM(m_device);
  void* recorded = Fake<void*>(0x7000);
  CCLSVMAlloc alloc;
  alloc.Record(m_context, CL_MEM_READ_WRITE, 256, 0, recorded);
  std::vector<void*> made;  // both stay the replay's, freed when it goes
  ASSERT_EQ(QV_STATUS_OK, alloc.Run(QV_PROGRAM_INIT, &m_kReplay));
  made.push_back(QVBufMap_Get(&m_kReplay, recorded));
  ASSERT_EQ(QV_STATUS_OK, alloc.Run(QV_PROGRAM_INIT, &m_kReplay));
  made.push_back(QVBufMap_Get(&m_kReplay, recorded));
  auto ranges = Ranges(m_kReplay);
  ASSERT_EQ(1u, ranges.size());
  EXPECT_EQ(reinterpret_cast<uint64_t>(made.back()), ranges[0][1]);
  EXPECT_EQ(1u, ranges[0][3]);
  EXPECT_NE(made[0], made[1]);
}

TEST_F(SVM, MapAndUnmapStatuses) {
  VORN_REQUIRE_SVM(m_device);
  void* recorded = Fake<void*>(0x7000);
  Bind(recorded, 256);
  const cl_event unpublished = Fake<cl_event>(0x5900);
  using Maker = std::function<CCommand*(cl_command_queue, void*, size_t, const cl_event*)>;
  const Maker makeMap = [](cl_command_queue q, void* p, size_t len, const cl_event* wait) {
    auto* c = new CCLEnqueueSVMMap;
    c->Record(q, CL_TRUE, CL_MAP_READ, p, len, wait ? 1 : 0, wait, nullptr);
    return c;
  };
  const Maker makeUnmap = [](cl_command_queue q, void* p, size_t, const cl_event* wait) {
    auto* c = new CCLEnqueueSVMUnmap;
    c->Record(q, p, wait ? 1 : 0, wait, nullptr);
    return c;
  };
  struct Kind {
    const char* name;
    Maker make;
  };
  for (const Kind& kind : {Kind{"CCLEnqueueSVMMap", makeMap}, Kind{"CCLEnqueueSVMUnmap", makeUnmap}}) {
    const std::string cls = kind.name;
    struct Case {
      cl_command_queue queue;
      void* ptr;
      size_t len;
      const cl_event* wait;
      int status;
      std::string message;
    };
    const std::vector<Case> cases = {
        {Fake<cl_command_queue>(0x3001), recorded, 8, nullptr, QV_STATUS_NO_LIVE_OBJECT,
         cls + ": commandQueue is null"},
        {m_queue, nullptr, 8, nullptr, QV_STATUS_UNTRANSLATED_PTR,
         cls + ": svm_ptr(" + Ptr(nullptr) + ", nullptr) is null"},
        {m_queue, Bytes(recorded) + 256, 8, nullptr, QV_STATUS_UNTRANSLATED_PTR,
         cls + ": svm_ptr(" + Ptr(Bytes(recorded) + 256) + ", nullptr) is null"},
        // an unpublished event ends the run before the call
        {m_queue, recorded, 8, &unpublished, QV_STATUS_NO_LIVE_OBJECT, cls + ": event is null"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      CPointer<CCommand> command(kind.make(c.queue, c.ptr, c.len, c.wait));
      auto before = Ranges(m_kReplay);
      CLogCapture log;
      EXPECT_EQ(c.status, command->Run(QV_PROGRAM_ANY, &m_kReplay));
      EXPECT_EQ(1, log.Count(c.message));
      EXPECT_EQ(1, log.Errors());
      EXPECT_EQ(before, Ranges(m_kReplay));
    }
  }
  // A mapped region must lie inside the range.
  CPointer<CCommand> over(makeMap(m_queue, Bytes(recorded) + 128, 256, nullptr));
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, over->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count("CCLEnqueueSVMMap: svm_ptr(" + Ptr(Bytes(recorded) + 128) + ", nullptr) is null"));
}

TEST_F(SVM, ProfilingWithoutRecordedEventQueuesJobsAndPublishesNothing) {
  VORN_REQUIRE_SVM(m_device);
  void* recorded = Fake<void*>(0x7000);
  Bind(recorded, 256);
  CCLEnqueueSVMMap map;
  map.Record(m_queue, CL_TRUE, CL_MAP_WRITE, recorded, 256, 0, nullptr, nullptr);
  CCLEnqueueSVMUnmap unmap;
  unmap.Record(m_queue, recorded, 0, nullptr, nullptr);

  CConfig::GetInstance().ClearProfileLog();
  CLogCapture log;
  CConfig::GetInstance().m_bProfileCL = true;
  EXPECT_EQ(QV_STATUS_OK, map.Run(QV_PROGRAM_EXECUTE, &m_kReplay));
  EXPECT_EQ(QV_STATUS_OK, unmap.Run(QV_PROGRAM_EXECUTE, &m_kReplay));
  CConfig::GetInstance().m_bProfileCL = false;
  // Each run is one trace section; without a platform trace library its
  // begin and end each log "not ready".
  EXPECT_EQ(4, log.Count("Trace function not ready"));
  EXPECT_EQ(2u, m_kReplay.GetResMap().GetMap().size());  // the context and the queue only

  // The worker writes the lines; wait a bounded time for the second.
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (text.find("name=clEnqueueSVMUnmap") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    text = CConfig::GetInstance().GetProfileLogText();
  }
  ASSERT_NE(std::string::npos, text.find("name=clEnqueueSVMUnmap")) << text;
  EXPECT_NE(std::string::npos, text.find("name=clEnqueueSVMMap,"));
  EXPECT_LT(text.find("name=clEnqueueSVMMap,"), text.find("name=clEnqueueSVMUnmap"));
}
