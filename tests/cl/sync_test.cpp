// Marker, finish, flush and wait commands: payloads, and replay on PoCL in a
// fresh replay context that holds the live queue.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "cl/CLEnqueueMarker.h"
#include "cl/CLEnqueueMarkerWithWaitList.h"
#include "cl/CLFinish.h"
#include "cl/CLFlush.h"
#include "cl/CLWaitForEvents.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

const cl_command_queue kRecQueue = Fake<cl_command_queue>(0x3000);
const cl_event kRecEvents[] = {Fake<cl_event>(0x7001), Fake<cl_event>(0x7002), Fake<cl_event>(0x7003)};

template <class C>
CPointer<C> Make() {
  return CPointer<C>(new C);
}

std::string Json(CObject* object) {
  CJsonLog json;
  object->DumpLog(json);
  return json.Text();
}

TEST(SyncPayload, BytesInStreamOrderAndReload) {
  struct CCase {
    const char* name;
    CPointer<CObject> command;
    std::vector<char> payload;
  };
  auto marker = Make<CCLEnqueueMarker>();
  marker->Record(kRecQueue, kRecEvents[0]);
  auto withList = Make<CCLEnqueueMarkerWithWaitList>();
  withList->Record(kRecQueue, 2, kRecEvents, kRecEvents[2]);
  auto withoutList = Make<CCLEnqueueMarkerWithWaitList>();
  withoutList->Record(kRecQueue, 5, nullptr, nullptr);
  auto finish = Make<CCLFinish>();
  finish->Record(kRecQueue);
  auto flush = Make<CCLFlush>();
  flush->Record(kRecQueue);
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(3, kRecEvents);
  auto waitNone = Make<CCLWaitForEvents>();
  waitNone->Record(4, nullptr);

  const CCase cases[] = {
      {"marker", marker.Get(), CBodyWriter().U64(0x3000).U64(0x7001).Bytes()},
      {"marker with list", withList.Get(), CBodyWriter().U64(0x3000).I32(2).U64(0x7001).U64(0x7002).U64(0x7003).Bytes()},
      {"marker, NULL list", withoutList.Get(), CBodyWriter().U64(0x3000).I32(0).U64(0).Bytes()},
      {"finish", finish.Get(), CBodyWriter().U64(0x3000).Bytes()},
      {"flush", flush.Get(), CBodyWriter().U64(0x3000).Bytes()},
      {"wait", wait.Get(), CBodyWriter().I32(3).U64(0x7001).U64(0x7002).U64(0x7003).Bytes()},
      {"wait, NULL list", waitNone.Get(), CBodyWriter().I32(0).Bytes()},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.payload, vorn_test::PayloadBytes(c.command));
    vorn_test::ExpectSameBytesAfterReload(c.command);
    vorn_test::ExpectRoundTrip(c.command);
  }
}

TEST(SyncPayload, TruncatedWaitListFailsTheLoad) {
  // A count of 3 with room for one event.
  std::vector<char> body =
      CBodyWriter().Root("CCLWaitForEvents", 0x55).I32(3).U64(0x7001).Bytes();
  CLogCapture capture;
  CStream stream;
  EXPECT_NE(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
}

TEST(SyncPayload, LogKeysAndCopies) {
  auto withList = Make<CCLEnqueueMarkerWithWaitList>();
  withList->SetName("m");
  withList->Record(kRecQueue, 2, kRecEvents, kRecEvents[2]);
  std::string text = Json(withList);
  EXPECT_NE(std::string::npos, text.find("\"m_cmdQueue      \" : \"" + Format("%p", static_cast<void*>(kRecQueue)) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"m_kEventWaitList\" : \n[\n\"" + Format("%p", static_cast<void*>(kRecEvents[0])) +
                                         "\",\n\"" + Format("%p", static_cast<void*>(kRecEvents[1])) + "\"\n]"));
  EXPECT_NE(std::string::npos, text.find("\"m_event         \" : \"" + Format("%p", static_cast<void*>(kRecEvents[2])) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"DiskUsed\" : \"" + std::to_string(withList->GetDiskUsed()) + "\""));

  auto marker = Make<CCLEnqueueMarker>();
  marker->Record(kRecQueue, kRecEvents[0]);
  text = Json(marker);
  EXPECT_NE(std::string::npos, text.find("\"m_cmdQueue\" : \""));
  EXPECT_NE(std::string::npos, text.find("\"m_event   \" : \"" + Format("%p", static_cast<void*>(kRecEvents[0])) + "\""));

  auto flush = Make<CCLFlush>();
  flush->Record(kRecQueue);
  EXPECT_NE(std::string::npos, Json(flush).find("\"m_cmdQueue\" : \"" + Format("%p", static_cast<void*>(kRecQueue)) + "\""));
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(1, kRecEvents);
  EXPECT_NE(std::string::npos, Json(wait).find("\"m_kEventWaitList\" : \n[\n\"" + Format("%p", static_cast<void*>(kRecEvents[0])) + "\"\n]"));

  CPointer<CObject> copy(withList->CopyConstructTo());
  EXPECT_EQ("m", copy->GetName());
  EXPECT_TRUE(copy->As<CCLEnqueueMarkerWithWaitList>()->GetEventWaitList().empty());
  EXPECT_EQ(nullptr, copy->As<CCLEnqueueMarkerWithWaitList>()->GetEvent());
  CPointer<CObject> flushCopy(flush->CopyConstructTo());
  EXPECT_EQ(nullptr, flushCopy->As<CCLFlush>()->GetCommandQueue());
}

class SyncOnDevice : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    QVResMap_Set(&m_kReplay, kRecQueue, m_queue);
  }
  void TearDown() override {
    CConfig::GetInstance().m_bProfileCL = false;
    m_kReplay.ReleaseOwned();  // the events the replay made
    for (cl_event e : m_kEvents) QV::clReleaseEvent(e);
    CCLDeviceFixture::TearDown();
  }
  // A live event the test releases.
  cl_event Keep(cl_event e) {
    if (e) m_kEvents.push_back(e);
    return e;
  }
  cl_event Live(cl_event recorded) { return QVResMap_Get(&m_kReplay, recorded); }
  // A user event, still pending, that the test completes or releases.
  cl_event UserEvent() {
    cl_int err = CL_SUCCESS;
    cl_event e = QV::clCreateUserEvent(m_context, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    return Keep(e);
  }
  static cl_int Status(cl_event e) {
    cl_int status = 1;
    QV::clGetEventInfo(e, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
    return status;
  }

  CContextLocal m_kReplay;
  std::vector<cl_event> m_kEvents;
};

TEST_F(SyncOnDevice, MarkerRecordedLiveReplaysAndPublishesItsEvent) {
  cl_event recorded = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueMarker(m_queue, &recorded));
  Keep(recorded);
  auto marker = Make<CCLEnqueueMarker>();
  marker->Record(m_queue, recorded);
  auto loaded = vorn_test::ExpectRoundTrip(marker);
  CCLEnqueueMarker* copy = loaded->GetObjectAt(0)->As<CCLEnqueueMarker>();
  ASSERT_NE(nullptr, copy);

  CContextLocal replay;
  QVResMap_Set(&replay, m_queue, m_queue);
  ASSERT_EQ(QV_STATUS_OK, copy->Run(QV_PROGRAM_ANY, &replay));
  cl_event first = QVResMap_Get(&replay, recorded);
  ASSERT_NE(nullptr, first);
  EXPECT_NE(recorded, first);
  cl_command_type type = 0;
  ASSERT_EQ(CL_SUCCESS, QV::clGetEventInfo(first, CL_EVENT_COMMAND_TYPE, sizeof(type), &type, nullptr));
  EXPECT_EQ(static_cast<cl_command_type>(CL_COMMAND_MARKER), type);

  // A second run overwrites the entry with the newer event, count 1.
  ASSERT_EQ(QV_STATUS_OK, copy->Run(QV_PROGRAM_ANY, &replay));
  cl_event second = QVResMap_Get(&replay, recorded);
  EXPECT_NE(first, second);
  EXPECT_EQ(1, replay.GetResMap().Find(reinterpret_cast<long>(recorded))->references);
  EXPECT_EQ(2u, replay.GetResMap().GetMap().size());
}

TEST_F(SyncOnDevice, MarkerWithoutRecordedEventPublishesNothing) {
  auto marker = Make<CCLEnqueueMarker>();
  marker->Record(kRecQueue, nullptr);
  EXPECT_EQ(QV_STATUS_OK, marker->Run(QV_PROGRAM_ANY, &m_kReplay));
  auto withList = Make<CCLEnqueueMarkerWithWaitList>();
  withList->Record(kRecQueue, 0, nullptr, nullptr);
  EXPECT_EQ(QV_STATUS_OK, withList->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1u, m_kReplay.GetResMap().GetMap().size());  // the queue only
}

TEST_F(SyncOnDevice, MarkerWithWaitListWaitsOnTheLiveEvents) {
  cl_event gate = UserEvent();
  QVResMap_Set(&m_kReplay, kRecEvents[0], gate);
  auto marker = Make<CCLEnqueueMarkerWithWaitList>();
  marker->Record(kRecQueue, 1, kRecEvents, kRecEvents[2]);
  ASSERT_EQ(QV_STATUS_OK, marker->Run(QV_PROGRAM_ANY, &m_kReplay));
  cl_event live = Live(kRecEvents[2]);
  ASSERT_NE(nullptr, live);
  // Some drivers run the queue inside clFlush and so wait there for the user
  // event: flush aside, and wait a bounded time for it before going on.
  std::future<cl_int> flushed = std::async(std::launch::async, [this] { return QV::clFlush(m_queue); });
  flushed.wait_for(std::chrono::seconds(10));
  EXPECT_NE(CL_COMPLETE, Status(live));  // held back by the user event
  ASSERT_EQ(CL_SUCCESS, QV::clSetUserEventStatus(gate, CL_COMPLETE));
  ASSERT_EQ(std::future_status::ready, flushed.wait_for(std::chrono::seconds(60)));
  EXPECT_EQ(CL_SUCCESS, flushed.get());

  // The wait command waits on the published marker event.
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(1, &kRecEvents[2]);
  ASSERT_EQ(QV_STATUS_OK, wait->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(CL_COMPLETE, Status(live));
}

TEST_F(SyncOnDevice, WaitListsLeaveOutSkippedEventsAndStopAtUnknownOnes) {
  // The middle event was published without a live one (its call was skipped
  // for external memory): there is nothing to wait for, and no NULL reaches
  // the driver, which would reject it.
  cl_event a = UserEvent(), c = UserEvent();
  QV::clSetUserEventStatus(a, CL_COMPLETE);
  QV::clSetUserEventStatus(c, CL_COMPLETE);
  QVResMap_Set(&m_kReplay, kRecEvents[0], a);
  QVResMap_Set(&m_kReplay, kRecEvents[1], nullptr);
  QVResMap_Set(&m_kReplay, kRecEvents[2], c);
  {
    CLogCapture capture;
    auto gap = Make<CCLWaitForEvents>();
    gap->Record(3, kRecEvents);
    EXPECT_EQ(QV_STATUS_OK, gap->Run(QV_PROGRAM_ANY, &m_kReplay));
    auto skippedOnly = Make<CCLWaitForEvents>();
    skippedOnly->Record(1, &kRecEvents[1]);
    EXPECT_EQ(QV_STATUS_OK, skippedOnly->Run(QV_PROGRAM_ANY, &m_kReplay));
    auto marker = Make<CCLEnqueueMarkerWithWaitList>();
    marker->Record(kRecQueue, 3, kRecEvents, Fake<cl_event>(0x7100));
    EXPECT_EQ(QV_STATUS_OK, marker->Run(QV_PROGRAM_ANY, &m_kReplay));
    cl_event done = Live(Fake<cl_event>(0x7100));
    ASSERT_NE(nullptr, done);
    EXPECT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &done));
    EXPECT_EQ(0, capture.Errors());
  }

  // An event never published stands for work that did not run: the command
  // ends before its call.
  const cl_event unknown[] = {kRecEvents[0], Fake<cl_event>(0x7009)};
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(2, unknown);
  auto marker = Make<CCLEnqueueMarkerWithWaitList>();
  marker->Record(kRecQueue, 2, unknown, Fake<cl_event>(0x7101));
  CLogCapture capture;
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, wait->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, marker->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(nullptr, Live(Fake<cl_event>(0x7101)));
  EXPECT_EQ(1, capture.Count("CCLWaitForEvents: event is null"));
  EXPECT_EQ(1, capture.Count("CCLEnqueueMarkerWithWaitList: event is null"));
  EXPECT_EQ(2, capture.Errors());
}

TEST_F(SyncOnDevice, EmptyWaitListIsRejectedByTheDriver) {
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(0, nullptr);
  CLogCapture capture;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, wait->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, capture.Count(Format("CCLWaitForEvents: clWaitForEvents is fail(%d)", CL_INVALID_VALUE)));
}

TEST_F(SyncOnDevice, FinishAndFlushCompleteQueuedWork) {
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finish" : "flush");
    cl_event e = nullptr;
    ASSERT_EQ(CL_SUCCESS, QV::clEnqueueMarker(m_queue, &e));
    Keep(e);
    CPointer<CCLCommand> command;
    if (finish) {
      auto c = Make<CCLFinish>();
      c->Record(kRecQueue);
      command = c.Get();
    } else {
      auto c = Make<CCLFlush>();
      c->Record(kRecQueue);
      command = c.Get();
    }
    EXPECT_EQ(QV_STATUS_OK, command->Run(QV_PROGRAM_ANY, &m_kReplay));
    if (finish) {
      EXPECT_EQ(CL_COMPLETE, Status(e));
    }
    ASSERT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &e));
  }
}

TEST_F(SyncOnDevice, MissingQueueIsStatus20) {
  struct CCase {
    CPointer<CCLCommand> command;
    const char* message;
  };
  auto marker = Make<CCLEnqueueMarker>();
  marker->Record(Fake<cl_command_queue>(0x9000), kRecEvents[0]);
  auto withList = Make<CCLEnqueueMarkerWithWaitList>();
  withList->Record(nullptr, 0, nullptr, kRecEvents[0]);
  auto finish = Make<CCLFinish>();
  finish->Record(Fake<cl_command_queue>(0x9000));
  auto flush = Make<CCLFlush>();
  flush->Record(nullptr);
  QVResMap_Set(&m_kReplay, Fake<cl_command_queue>(0x9000), nullptr);  // entry with a null object
  const CCase cases[] = {
      {marker.Get(), "CCLEnqueueMarker: commandQueue is null"},
      {withList.Get(), "CCLEnqueueMarkerWithWaitList: commandQueue is null"},
      {finish.Get(), "CCLFinish: commandQueue is null"},
      {flush.Get(), "CCLFlush: commandQueue is null"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.message);
    CLogCapture capture;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, c.command->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, capture.Count(c.message));
    EXPECT_EQ(1, capture.Errors());
  }
  EXPECT_EQ(nullptr, Live(kRecEvents[0]));
}

// Without the platform's trace library each begin and end of a section logs
// "Trace function not ready": two lines per run of a traced command.
TEST_F(SyncOnDevice, FlushAndWaitRunInsideOneTraceSection) {
  CConfig::GetInstance().m_bProfileCL = true;
  auto flush = Make<CCLFlush>();
  flush->Record(kRecQueue);
  auto missing = Make<CCLFlush>();
  missing->Record(nullptr);
  auto wait = Make<CCLWaitForEvents>();
  wait->Record(0, nullptr);
  auto finish = Make<CCLFinish>();
  finish->Record(kRecQueue);
  struct CCase {
    CPointer<CCLCommand> command;
    int status;
    int sections;
  };
  const CCase cases[] = {{flush.Get(), QV_STATUS_OK, 1},
                         {missing.Get(), QV_STATUS_NO_LIVE_OBJECT, 1},
                         {wait.Get(), QV_STATUS_CL_CALL_FAILED, 1},
                         {finish.Get(), QV_STATUS_OK, 0}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.command->GetRTTIName());
    CLogCapture capture;
    EXPECT_EQ(c.status, c.command->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(2 * c.sections, capture.Count("Trace function not ready"));
  }
}

}  // namespace
