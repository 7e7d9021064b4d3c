// Buffer transfer commands (read, write, map, unmap, copy to image): payload
// layout, JSON keys, replay on PoCL through bound host memory and replayed
// mappings, external memory, failures and profiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "cl/CLEnqueueCopyBufferToImage.h"
#include "cl/CLEnqueueMapBuffer.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueUnmapMemObject.h"
#include "cl/CLEnqueueWriteBuffer.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

// The handles are made-up numbers that never reach the driver: the tests use them as keys that the
// replay context turns into live objects. Each has its own value, so a field stored or printed in
// the wrong place shows up as a mismatch.
const cl_command_queue kRecQueue = Fake<cl_command_queue>(0x3000);
const cl_mem kRecMem = Fake<cl_mem>(0x4000);
const cl_mem kRecImage = Fake<cl_mem>(0x4100);
void* const kRecHost = Fake<void*>(0x100000);    // bound to m_kHost
void* const kRecMapped = Fake<void*>(0x200000);  // what the recording's map returned
// Keep recorded event handles within 0x7000 to 0x7fff and the other handles outside it, because
// the profiling test counts published events by that key range.
const cl_event kRecEvent = Fake<cl_event>(0x7300);
const cl_event kRecEvent2 = Fake<cl_event>(0x7400);
// With 256 bytes, the pattern 0, 1, 2 ... 255 gives each buffer byte the value of its own offset,
// which is what lets later checks compare against plain offsets such as 200 or 95.
constexpr size_t kBytes = 256;

// Serves both the read and the write command, whose Record calls take the same arguments. The wait
// vector dies when this returns, yet the payload test still finds the handles in the command
// afterwards, so Record has to keep its own copy of the list.
template <class C>
CPointer<C> ReadWrite(cl_command_queue queue, cl_mem mem, size_t offset, size_t cb, void* ptr,
                      cl_event event = nullptr, std::vector<cl_event> wait = {}) {
  CPointer<C> c(new C);
  // Recorded as blocking, so the bytes have arrived by the time a successful Run returns and tests
  // can compare them at once. An empty list is passed as a null pointer with count 0, the form
  // OpenCL requires.
  c->Record(queue, mem, CL_TRUE, offset, cb, ptr, static_cast<cl_uint>(wait.size()),
            wait.empty() ? nullptr : wait.data(), event);
  return c;
}

// Records a blocking map without a wait list. kRecMapped plays the pointer the driver returned at
// recording time; replay uses it as the key under which the live mapping is entered.
CPointer<CCLEnqueueMapBuffer> Map(size_t offset, size_t cb, cl_event event = nullptr,
                                  cl_map_flags flags = CL_MAP_READ | CL_MAP_WRITE) {
  CPointer<CCLEnqueueMapBuffer> c(new CCLEnqueueMapBuffer);
  c->Record(kRecQueue, kRecMem, CL_TRUE, flags, offset, cb, 0, nullptr, event, kRecMapped);
  return c;
}

// The pointer is a parameter so that tests can pass the mapping's start, an address inside it, or
// null.
CPointer<CCLEnqueueUnmapMemObject> Unmap(void* ptr, cl_event event = nullptr) {
  CPointer<CCLEnqueueUnmapMemObject> c(new CCLEnqueueUnmapMemObject);
  c->Record(kRecQueue, kRecMem, ptr, 0, nullptr, event);
  return c;
}

// A 2x2 pixel block at x=1, y=1 of a 2D image. The offset start leaves a border that must stay
// untouched when the copy is replayed.
const size_t kOrigin[3] = {1, 1, 0};
const size_t kRegion[3] = {2, 2, 1};

CPointer<CCLEnqueueCopyBufferToImage> Copy(cl_event event = nullptr) {
  CPointer<CCLEnqueueCopyBufferToImage> c(new CCLEnqueueCopyBufferToImage);
  c->Record(kRecQueue, kRecMem, kRecImage, 4, kOrigin, kRegion, 0, nullptr, event);
  return c;
}

std::string Dump(CObject* object) {
  CJsonLog json;
  object->DumpLog(json);
  return json.Text();
}

// Matches the exact text of one JSON entry, including the padding inside the quotes: most member
// keys are filled with blanks to 16 characters, so callers must pass "m_cb" with its 12 trailing
// spaces, while "DiskUsed" has none.
bool Has(const std::string& text, const std::string& key, const std::string& value) {
  return text.find("\"" + key + "\" : \"" + value + "\"") != std::string::npos;
}

// Fixture for replay tests on a live queue. SetUp fills a live buffer, then ties the recorded
// queue, buffer and host address to live ones in m_kReplay; a test records a command with the fake
// handles, runs it against m_kReplay and inspects the buffer, m_kHost or the maps.
class Transfer : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    // Profiling has to be enabled when the queue is created, since OpenCL gives no event
    // timestamps otherwise and the profiling test runs on this same queue.
    Open(CL_QUEUE_PROFILING_ENABLE);
    cl_int err = CL_SUCCESS;
    m_buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, kBytes, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    std::vector<unsigned char> pattern(kBytes);
    std::iota(pattern.begin(), pattern.end(), 0);
    ASSERT_EQ(CL_SUCCESS, QV::clEnqueueWriteBuffer(m_queue, m_buffer, CL_TRUE, 0, kBytes,
                                                   pattern.data(), 0, nullptr, nullptr));
    // 0xee differs from what a read of the first buffer bytes would deliver, so host memory that a
    // command must leave alone can be recognised afterwards.
    m_kHost.assign(kBytes, 0xee);
    QVResMap_Set(&m_kReplay, kRecQueue, m_queue);
    QVResMap_Set(&m_kReplay, kRecMem, m_buffer);
    QVBufMap_Set(&m_kReplay, kRecHost, m_kHost.data(), m_kHost.size());
  }
  void TearDown() override {
    m_kReplay.ReleaseOwned();  // the events the replay made
    // gtest runs TearDown even after a fatal failure in SetUp, so the buffer may never have been
    // created.
    if (m_buffer) QV::clReleaseMemObject(m_buffer);
    Close();
  }

  // Runs the command as loaded back from a stream.
  int RunReloaded(CObject* recorded) {
    std::unique_ptr<CStream> stream = vorn_test::ExpectRoundTrip(recorded);
    // Exactly one object must come back from the stream; -1 stands for a failed reload. The stream
    // stays alive until Run has returned, as it is the holder of the reloaded command.
    if (stream->GetObjectCount() != 1) return -1;
    return stream->GetObjectAt(0)->As<CCommand>()->Run(QV_PROGRAM_ANY, &m_kReplay);
  }

  // Reads the live buffer with a direct blocking call rather than a recorded command, so the check
  // doesn't depend on the replay code under test.
  std::vector<unsigned char> BufferBytes() {
    std::vector<unsigned char> out(kBytes);
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, m_buffer, CL_TRUE, 0, kBytes, out.data(),
                                                  0, nullptr, nullptr));
    return out;
  }
  // Marks the buffer as memory imported from a descriptor.
  void MakeExternal() { QVResMap_Set(&m_kReplay, kRecMem, m_buffer, 1); }
  // The return value says whether an entry exists, and live receives its value. The two differ for
  // external memory, where an entry exists but holds null. Pass a null live to test for presence
  // alone.
  bool EventEntry(cl_event recorded, cl_event* live) {
    return QVResMap_Find(&m_kReplay, recorded, live);
  }

  cl_mem m_buffer = nullptr;
  // m_kReplay holds the address of this vector's storage from SetUp on, so tests may overwrite the
  // contents but must not resize or reassign it in a way that reallocates.
  std::vector<unsigned char> m_kHost;
  CContextLocal m_kReplay;
};

// --- stream and JSON ---------------------------------------------------------

struct CPayloadCase {
  const char* name;
  // Takes its own reference, which keeps the command alive after the helper's temporary CPointer
  // is gone at the end of the table's initialisation.
  CPointer<CObject> object;
  std::vector<char> payload;
};

// Builds each expected payload by hand, field by field, and compares it with what the command
// writes. A change in field order or width fails here, which matters because existing streams
// could no longer be read.
TEST(TransferStream, PayloadLayoutAndDiskUsed) {
  const cl_event wait[] = {Fake<cl_event>(0x7100), Fake<cl_event>(0x7200)};
  // A wait list is a 32-bit count followed by that many 64-bit handles, so two events take 4 + 16
  // = 20 bytes and an empty list takes 4.
  auto list = [&](CBodyWriter& w, int n) -> CBodyWriter& {
    w.I32(n);
    for (int i = 0; i < n; ++i) w.U64(reinterpret_cast<uintptr_t>(wait[i]));
    return w;
  };
  // Read and write share one layout. The blocking flag is a 32-bit value between 64-bit fields
  // with no padding after it, and the event handle follows the wait list.
  auto readWrite = [&] {
    CBodyWriter w;
    w.U64(0x3000).U64(0x4000).I32(1).U64(16).U64(64).U64(0x100000);
    return list(w, 2).U64(0x7300).Bytes();
  };
  // The map flags take 64 bits, as cl_map_flags does, and the pointer returned at recording comes
  // last, after the event.
  auto map = [&] {
    CBodyWriter w;
    w.U64(0x3000).U64(0x4000).I32(1).U64(CL_MAP_WRITE).U64(8).U64(128);
    return list(w, 1).U64(0x7300).U64(0x200000).Bytes();
  };
  // The command is recorded without an event, and the handle is still written, as a 64-bit zero,
  // so the field is present either way.
  auto unmap = [&] {
    CBodyWriter w;
    w.U64(0x3000).U64(0x4000).U64(0x200000);
    return list(w, 2).U64(0).Bytes();
  };
  // Origin and region are written as three 64-bit values each: 1, 1, 0 and then 2, 2, 1, after the
  // source offset 4.
  auto copy = [&] {
    CBodyWriter w;
    w.U64(0x3000).U64(0x4000).U64(0x4100).U64(4).U64(1).U64(1).U64(0).U64(2).U64(2).U64(1);
    return list(w, 0).U64(0x7300).Bytes();
  };
  std::vector<CPayloadCase> cases = {
      {"read", ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 16, 64, kRecHost, kRecEvent, {wait[0], wait[1]}).Get(),
       readWrite()},
      {"write", ReadWrite<CCLEnqueueWriteBuffer>(kRecQueue, kRecMem, 16, 64, kRecHost, kRecEvent, {wait[0], wait[1]}).Get(),
       readWrite()},
      {"map", [&]() -> CObject* {
         // Built directly because the Map helper takes no wait list. The raw pointer is handed
         // straight to the CPointer in the table entry, which then owns it.
         CCLEnqueueMapBuffer* c = new CCLEnqueueMapBuffer;
         c->Record(kRecQueue, kRecMem, CL_TRUE, CL_MAP_WRITE, 8, 128, 1, wait, kRecEvent, kRecMapped);
         return c;
       }(),
       map()},
      {"unmap", [&]() -> CObject* {
         CCLEnqueueUnmapMemObject* c = new CCLEnqueueUnmapMemObject;
         c->Record(kRecQueue, kRecMem, kRecMapped, 2, wait, nullptr);
         return c;
       }(),
       unmap()},
      {"copy", Copy(kRecEvent).Get(), copy()},
  };
  for (const CPayloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CObject* object = c.object.Get();
    EXPECT_EQ(c.payload, vorn_test::PayloadBytes(object));
    // The qualified call skips the override and yields the base class's share alone. The reported
    // total must be that share plus the payload length, so a field added to the payload has to be
    // added to GetDiskUsed as well.
    EXPECT_EQ(static_cast<long long>(object->As<CCLCommand>()->CCLCommand::GetDiskUsed()) +
                  static_cast<long long>(c.payload.size()),
              object->GetDiskUsed());
    vorn_test::ExpectSameBytesAfterReload(object);
    vorn_test::ExpectRoundTrip(object);
  }
}

TEST(TransferStream, NullWaitListIsEmptyWhateverTheCount) {
  CPointer<CCLEnqueueReadBuffer> c(new CCLEnqueueReadBuffer);
  // Count 5 with a null list must not be stored as 5, as there are no handles to write after it.
  c->Record(kRecQueue, kRecMem, CL_FALSE, 0, 4, kRecHost, 5, nullptr, nullptr);
  std::vector<char> payload = vorn_test::PayloadBytes(c);
  // 8 + 8 + 4 + 8 + 8 + 8 = 44 bytes come before the count, then 4 for the count and 8 for the
  // event, which makes 56 when no handle is written.
  ASSERT_EQ(56u, payload.size());
  int32_t count = -1;
  std::memcpy(&count, payload.data() + 44, 4);
  EXPECT_EQ(0, count);
}

// The count announces three handles, 24 bytes, but just one follows and the event is absent too.
// The loader has to notice the end of the data instead of accepting a partly filled command.
TEST(TransferStream, TruncatedWaitListFailsTheLoad) {
  std::vector<char> body = CBodyWriter()
                               .Root("CCLEnqueueUnmapMemObject", 0x55)
                               .U64(0x3000).U64(0x4000).U64(0x200000).I32(3).U64(0x7100)
                               .Bytes();
  CStream stream;
  EXPECT_NE(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
}

TEST(TransferStream, JsonKeysAndFormats) {
  std::string read = Dump(ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 16, 64, kRecHost,
                                                          kRecEvent, {kRecEvent2}));
  EXPECT_TRUE(Has(read, "m_cmdQueue      ", Format("%p", static_cast<void*>(kRecQueue))));
  EXPECT_TRUE(Has(read, "m_bBlockingRead ", "true"));
  EXPECT_TRUE(Has(read, "m_offset        ", "16"));
  EXPECT_TRUE(Has(read, "m_cb            ", "64"));
  EXPECT_TRUE(Has(read, "m_ptr           ", Format("%p", kRecHost)));
  // The wait list is printed as a JSON array with one handle per line, so the line breaks are part
  // of the expected text.
  EXPECT_NE(std::string::npos, read.find("\"m_kEventWaitList\" : \n[\n\"" +
                                         Format("%p", static_cast<void*>(kRecEvent2)) + "\"\n]"));
  EXPECT_TRUE(Has(read, "m_event         ", Format("%p", static_cast<void*>(kRecEvent))));

  CPointer<CCLEnqueueWriteBuffer> w(new CCLEnqueueWriteBuffer);
  // The offset 0x100000010 needs more than 32 bits, and the log prints 0x10, which is 16. This
  // concerns the text alone; the payload keeps offsets at 64 bits.
  w->Record(kRecQueue, kRecMem, CL_FALSE, 0x100000010ull, 4, kRecHost, 0, nullptr, nullptr);
  std::string write = Dump(w);
  EXPECT_TRUE(Has(write, "m_bBlockingWrite", "false"));
  EXPECT_TRUE(Has(write, "m_offset        ", "16"));  // low 32 bits
  EXPECT_TRUE(Has(write, "DiskUsed", Format("%d", w->GetDiskUsed())));

  std::string map = Dump(Map(8, 128, nullptr, CL_MAP_WRITE_INVALIDATE_REGION));
  // Flags are printed in hexadecimal: CL_MAP_WRITE_INVALIDATE_REGION is bit 2, hence 0x4.
  EXPECT_TRUE(Has(map, "m_map_flags     ", "0x4"));
  EXPECT_TRUE(Has(map, "m_ptr           ", Format("%p", kRecMapped)));

  std::string copy = Dump(Copy());
  EXPECT_TRUE(Has(copy, "m_command_queue ", Format("%p", static_cast<void*>(kRecQueue))));
  EXPECT_TRUE(Has(copy, "m_dst_image     ", Format("%p", static_cast<void*>(kRecImage))));
  EXPECT_TRUE(Has(copy, "m_src_offset    ", "4"));
  EXPECT_TRUE(Has(copy, "m_dst_origin    ", "1,1,0"));
  EXPECT_TRUE(Has(copy, "m_region        ", "2,2,1"));

  std::string unmap = Dump(Unmap(kRecMapped));
  EXPECT_TRUE(Has(unmap, "m_clMem         ", Format("%p", static_cast<void*>(kRecMem))));
  EXPECT_TRUE(Has(unmap, "m_ptr           ", Format("%p", kRecMapped)));
}

// Pins down that CopyConstructTo carries over the name but none of the recorded arguments, so a
// copy can't stand in for the original in a replay.
TEST(TransferStream, CopyHasNameOnly) {
  CPointer<CCLEnqueueReadBuffer> c = ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 16, 64, kRecHost, kRecEvent);
  c->SetName("read");
  CPointer<CObject> copy(c->CopyConstructTo());
  EXPECT_EQ("read", copy->GetName());
  // A fresh command with the same name gives the reference bytes; the copy matches it although its
  // source held an offset, a size and handles.
  CPointer<CCLEnqueueReadBuffer> empty(new CCLEnqueueReadBuffer);
  empty->SetName("read");
  EXPECT_EQ(vorn_test::PayloadBytes(empty), vorn_test::PayloadBytes(copy));
}

// --- replay on PoCL ------------------------------------------------------------

TEST_F(Transfer, WriteThenReadThroughBoundHostMemory) {
  // Values 100 to 131 differ from the pattern's 64 to 95 at the target, so bytes that were not
  // written can be told from written ones.
  std::vector<unsigned char> source(32);
  std::iota(source.begin(), source.end(), 100);
  std::copy(source.begin(), source.end(), m_kHost.begin() + 8);
  // Write host[8..40) to buffer[64..96), producing an event the read waits on.
  ASSERT_EQ(QV_STATUS_OK, RunReloaded(ReadWrite<CCLEnqueueWriteBuffer>(kRecQueue, kRecMem, 64, 32,
                                                            static_cast<char*>(kRecHost) + 8, kRecEvent)));
  cl_event written = nullptr;
  ASSERT_TRUE(EventEntry(kRecEvent, &written));
  ASSERT_NE(nullptr, written);
  EXPECT_EQ(0, std::memcmp(source.data(), BufferBytes().data() + 64, 32));

  // Read buffer[60..100) back into host[100..140).
  std::fill(m_kHost.begin(), m_kHost.end(), 0);
  // Waits on the event that the replayed write published, so this run also needs the recorded
  // handle kRecEvent to resolve to the live event.
  ASSERT_EQ(QV_STATUS_OK, RunReloaded(ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 60, 40,
                                                           static_cast<char*>(kRecHost) + 100,
                                                           kRecEvent2, {kRecEvent})));
  // The read starts 4 bytes before the written block and ends 4 after it: indices 0 to 3 hold the
  // pattern 60 to 63, 4 to 35 the source, and 36 to 39 the pattern 96 to 99.
  std::vector<unsigned char> expected(40);
  for (size_t i = 0; i < expected.size(); ++i)
    expected[i] = i >= 4 && i < 36 ? source[i - 4] : static_cast<unsigned char>(60 + i);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m_kHost.begin() + 100));
  // The bytes just before and just after the target range must still be zero, which catches a
  // shifted or overlong transfer.
  EXPECT_EQ(0, m_kHost[99]);
  EXPECT_EQ(0, m_kHost[140]);
  cl_event read = nullptr;
  ASSERT_TRUE(EventEntry(kRecEvent2, &read));
  EXPECT_NE(nullptr, read);
}

TEST_F(Transfer, NullHostPointerReturnsAtOnce) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write);
    CContextLocal empty;  // nothing resolves here
    CPointer<CCLCommand> c;
    if (write)
      c = ReadWrite<CCLEnqueueWriteBuffer>(kRecQueue, kRecMem, 0, 4, nullptr, kRecEvent).Get();
    else
      c = ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 4, nullptr, kRecEvent).Get();
    CLogCapture log;
    // Success with an empty context shows that the null pointer is checked before the queue and
    // the buffer are looked up; otherwise this would end with a missing handle.
    EXPECT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &empty));
    EXPECT_EQ(1, log.Count(std::string(c->GetRTTIName()) + ": key m_ptr is null but no error."));
    EXPECT_EQ(0, log.Errors());
    // The early return publishes no event either, although one was recorded.
    EXPECT_TRUE(empty.GetResMap().GetMap().empty());
  }
}

// Each case: the read or the write in a given state, its status and message.
TEST_F(Transfer, ReadAndWriteFailures) {
  char* host = static_cast<char*>(kRecHost);
  void* unbound = Fake<void*>(0x900000);
  // An empty read or write message means that the case doesn't apply to that command and is
  // skipped.
  struct CCase {
    const char* what;
    cl_command_queue queue;
    cl_mem mem;
    size_t offset, cb;
    void* ptr;
    int status;
    std::string read, write;
  };
  // Two cases depend on sizes. "range too short" starts at host byte 248, where 8 bound bytes
  // remain for a 16-byte transfer, so translation fails before the driver is called. "call fails"
  // asks for buffer bytes 254 to 257 of 256, so everything resolves and the driver itself answers
  // CL_INVALID_VALUE.
  std::vector<CCase> cases = {
      {"queue missing", Fake<cl_command_queue>(0x3999), kRecMem, 0, 4, host, QV_STATUS_NO_LIVE_OBJECT,
       "CCLEnqueueReadBuffer: commandQueue is null", "CCLEnqueueWriteBuffer: commandQueue is null"},
      {"buffer missing", kRecQueue, Fake<cl_mem>(0x4999), 0, 4, host, QV_STATUS_NO_LIVE_OBJECT,
       "CCLEnqueueReadBuffer: clMem is null", "CCLEnqueueWriteBuffer: clMem is null"},
      {"pointer unbound", kRecQueue, kRecMem, 0, 4, unbound, QV_STATUS_UNTRANSLATED_PTR,
       Format("CCLEnqueueReadBuffer: ptr(%p, nullptr) is null", unbound),
       Format("CCLEnqueueWriteBuffer: ptr(%p, nullptr) is null", unbound)},
      // The bound range holds fewer bytes than the call moves.
      {"range too short", kRecQueue, kRecMem, 0, 16, host + kBytes - 8, QV_STATUS_UNTRANSLATED_PTR,
       Format("CCLEnqueueReadBuffer: ptr(%p, nullptr) is null", static_cast<void*>(host + kBytes - 8)),
       Format("CCLEnqueueWriteBuffer: ptr(%p, nullptr) is null", static_cast<void*>(host + kBytes - 8))},
      {"call fails", kRecQueue, kRecMem, kBytes - 2, 4, host, QV_STATUS_CL_CALL_FAILED,
       Format("CCLEnqueueReadBuffer: clEnqueueReadBuffer is fail(%d)", CL_INVALID_VALUE),
       Format("CCLEnqueueWriteBuffer: clEnqueueWriteBuffer is fail(%d)", CL_INVALID_VALUE)},
      // Both missing: the read translates first, the write resolves first.
      {"pointer and buffer missing (read)", kRecQueue, Fake<cl_mem>(0x4999), 0, 4, unbound, QV_STATUS_UNTRANSLATED_PTR,
       Format("CCLEnqueueReadBuffer: ptr(%p, nullptr) is null", unbound), ""},
      {"pointer and buffer missing (write)", kRecQueue, Fake<cl_mem>(0x4999), 0, 4, unbound, 20, "",
       "CCLEnqueueWriteBuffer: clMem is null"},
  };
  for (const CCase& c : cases) {
    for (bool write : {false, true}) {
      const std::string& message = write ? c.write : c.read;
      if (message.empty()) continue;
      SCOPED_TRACE(std::string(c.what) + (write ? " write" : " read"));
      CPointer<CCLCommand> cmd;
      if (write)
        cmd = ReadWrite<CCLEnqueueWriteBuffer>(c.queue, c.mem, c.offset, c.cb, c.ptr, kRecEvent).Get();
      else
        cmd = ReadWrite<CCLEnqueueReadBuffer>(c.queue, c.mem, c.offset, c.cb, c.ptr, kRecEvent).Get();
      // Created after the command is recorded, so it counts just what Run logs.
      CLogCapture log;
      EXPECT_EQ(c.status, cmd->Run(QV_PROGRAM_ANY, &m_kReplay));
      EXPECT_EQ(1, log.Count(message));
      EXPECT_EQ(1, log.Errors());
      // A failed command must not publish its event. All cases share m_kReplay, so an entry left
      // by one of them would also fail those after it.
      EXPECT_FALSE(EventEntry(kRecEvent, nullptr));
    }
  }
}

TEST_F(Transfer, MapTranslatesLaterPointersAndUnmapRestoresTheMap) {
  // Map buffer[32..96); the recording's map returned kRecMapped.
  ASSERT_EQ(QV_STATUS_OK, RunReloaded(Map(32, 64, kRecEvent)));
  // A reference to the live map, not a snapshot: the size checks further down see the changes made
  // by later commands.
  const CBufferMap::Map& map = m_kReplay.GetBufMap().GetMap();
  ASSERT_EQ(2u, map.size());  // the bound host memory and the mapping
  auto entry = map.find(reinterpret_cast<long>(kRecMapped));
  ASSERT_NE(map.end(), entry);
  EXPECT_EQ(64u, entry->second.size);
  // The map command enters its range with one reference, which the matching unmap counts down to
  // zero, removing the entry.
  EXPECT_EQ(1, entry->second.references);
  unsigned char* live = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(entry->second.newPtr));
  ASSERT_NE(nullptr, live);
  // Mapping starts at buffer offset 32, and each byte equals its offset, so the 64 mapped bytes
  // run from 32 to 95.
  EXPECT_EQ(32, live[0]);
  EXPECT_EQ(95, live[63]);
  cl_event mapped = nullptr;
  ASSERT_TRUE(EventEntry(kRecEvent, &mapped));
  EXPECT_NE(nullptr, mapped);

  // A read whose host pointer lies inside the recorded mapping lands in the live one.
  ASSERT_EQ(QV_STATUS_OK, RunReloaded(ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 200, 8,
                                                           static_cast<char*>(kRecMapped) + 10)));
  // The recorded address kRecMapped + 10 becomes live + 10: the entry is found by range and the
  // distance from its start is kept. Buffer bytes 200 to 207 land in live[10] to live[17].
  EXPECT_EQ(200, live[10]);
  EXPECT_EQ(207, live[17]);
  // Written through the mapping, so it has to reach buffer byte 32 once the unmap has been
  // replayed.
  live[0] = 0xab;

  // An unmap through a pointer inside the range reaches the driver with the offset.
  VORN_REQUIRE_REJECTION(QV::clEnqueueUnmapMemObject(QVResMap_Get(&m_kReplay, kRecQueue),
                                                     QVResMap_Get(&m_kReplay, kRecMem), live + 4, 0, nullptr,
                                                     nullptr),
                         "an unmap through a pointer inside the mapping");
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, Unmap(static_cast<char*>(kRecMapped) + 4)->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLEnqueueUnmapMemObject: ptr(%p, %p)",
                                  static_cast<void*>(static_cast<char*>(kRecMapped) + 4),
                                  static_cast<void*>(live + 4))));
  }
  // The rejected unmap must leave the entry in place. If it had been counted down already, the
  // proper unmap below could no longer translate its pointer.
  ASSERT_EQ(2u, map.size());
  ASSERT_EQ(QV_STATUS_OK, RunReloaded(Unmap(kRecMapped)));
  ASSERT_EQ(1u, map.size());
  EXPECT_EQ(0u, map.count(reinterpret_cast<long>(kRecMapped)));
  // Read after the unmap, because OpenCL leaves the content of a region mapped for writing
  // undefined until then. From here on live is no longer a valid pointer. Byte 42 is live[10],
  // that is 32 + 10.
  std::vector<unsigned char> bytes = BufferBytes();
  EXPECT_EQ(0xab, bytes[32]);
  EXPECT_EQ(200, bytes[42]);
}

TEST_F(Transfer, MapFailureChangesNoMap) {
  CLogCapture log;
  // Bytes 248 to 311 exceed the 256-byte buffer, so the driver refuses. Neither a mapping nor an
  // event may be entered; the one remaining entry is the host memory bound in SetUp.
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, Map(kBytes - 8, 64, kRecEvent)->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLEnqueueMapBuffer: clEnqueueMapBuffer is fail(%d)", CL_INVALID_VALUE)));
  EXPECT_EQ(1u, m_kReplay.GetBufMap().GetMap().size());
  EXPECT_FALSE(EventEntry(kRecEvent, nullptr));
}

TEST_F(Transfer, MapUnmapAndCopyMissingHandles) {
  struct CCase {
    CPointer<CCLCommand> cmd;
    // Null stands for the queue: then nothing at all is bound, and the message must still name the
    // queue, which shows that it is looked up first.
    cl_mem missing;  // recorded handle to drop from the replay context
    std::string message;
  };
  std::vector<CCase> cases;
  cases.push_back({Map(0, 4).Get(), nullptr, "CCLEnqueueMapBuffer: commandQueue is null"});
  cases.push_back({Map(0, 4).Get(), kRecMem, "CCLEnqueueMapBuffer: clMem is null"});
  cases.push_back({Unmap(kRecMapped).Get(), nullptr, "CCLEnqueueUnmapMemObject: commandQueue is null"});
  cases.push_back({Unmap(kRecMapped).Get(), kRecMem, "CCLEnqueueUnmapMemObject: clMem is null"});
  cases.push_back({Copy().Get(), nullptr, "CCLEnqueueCopyBufferToImage: command_queue is null"});
  cases.push_back({Copy().Get(), kRecMem, "CCLEnqueueCopyBufferToImage: src_buffer is null"});
  cases.push_back({Copy().Get(), kRecImage, "CCLEnqueueCopyBufferToImage: dst_image is null"});
  for (CCase& c : cases) {
    SCOPED_TRACE(c.message);
    CContextLocal replay;
    if (c.missing) QVResMap_Set(&replay, kRecQueue, m_queue);
    // The image handle gets the plain buffer as its live object. That is enough here, since each
    // command ends at the missing handle before any driver call.
    for (cl_mem mem : {kRecMem, kRecImage})
      if (c.missing && mem != c.missing) QVResMap_Set(&replay, mem, m_buffer);
    if (c.missing == kRecMem) QVResMap_Set(&replay, kRecMem, nullptr, 1);  // unbound external memory
    CLogCapture log;
    // The external tag on a null buffer doesn't turn the failure into a skipped call: the null
    // check comes first. The unmap cases also show that handles are resolved before the pointer,
    // as kRecMapped has no mapping in this context either.
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, c.cmd->Run(QV_PROGRAM_ANY, &replay));
    EXPECT_EQ(1, log.Count(c.message));
    EXPECT_EQ(1, log.Errors());
  }
}

// Covers an address with no mapping and a null pointer. Unlike a read or write, which succeeds
// without doing anything on a null host pointer, an unmap treats null as an untranslatable pointer
// and fails.
TEST_F(Transfer, UnmapOfAnUntranslatablePointer) {
  for (void* ptr : {kRecMapped, static_cast<void*>(nullptr)}) {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, Unmap(ptr, kRecEvent)->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLEnqueueUnmapMemObject: ptr(%p, nullptr) is null", ptr)));
    EXPECT_FALSE(EventEntry(kRecEvent, nullptr));
  }
}

TEST_F(Transfer, CopyBufferToImageReplays) {
  cl_image_format format = {CL_RGBA, CL_UNSIGNED_INT8};
  cl_image_desc desc = {};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = 4;
  desc.image_height = 3;
  cl_int err = CL_SUCCESS;
  cl_mem image = QV::clCreateImage(m_context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // Four bytes for each of 4 x 3 pixels. The image is cleared first because its initial content is
  // undefined, and the check below expects zeros around the copied block.
  std::vector<unsigned char> zeros(4 * 4 * 3, 0);
  const size_t all[3] = {4, 3, 1}, origin0[3] = {0, 0, 0};
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueWriteImage(m_queue, image, CL_TRUE, origin0, all, 0, 0,
                                                zeros.data(), 0, nullptr, nullptr));
  QVResMap_Set(&m_kReplay, kRecImage, image);

  EXPECT_EQ(QV_STATUS_OK, RunReloaded(Copy(kRecEvent)));
  cl_event done = nullptr;
  ASSERT_TRUE(EventEntry(kRecEvent, &done));
  ASSERT_NE(nullptr, done);
  // Waiting on the published handle proves that it is a real event of the replayed copy.
  ASSERT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &done));
  std::vector<unsigned char> pixels(zeros.size());
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueReadImage(m_queue, image, CL_TRUE, origin0, all, 0, 0,
                                               pixels.data(), 0, nullptr, nullptr));
  // Region 2x2 at (1,1) from buffer offset 4, packed rows of 2 pixels.
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 0; x < 4; ++x)
      for (size_t c = 0; c < 4; ++c) {
        bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
        // Source bytes are consecutive from offset 4 and equal their offsets. Pixel (1,1) gets 4
        // to 7, (2,1) gets 8 to 11, (1,2) gets 12 to 15 and (2,2) gets 16 to 19.
        unsigned expected = inside ? 4 + ((y - 1) * 2 + (x - 1)) * 4 + c : 0;
        EXPECT_EQ(expected, pixels[(y * 4 + x) * 4 + c]) << x << "," << y << "," << c;
      }

  // A region outside the image fails the call.
  CPointer<CCLEnqueueCopyBufferToImage> bad(new CCLEnqueueCopyBufferToImage);
  // 8 x 8 pixels of 4 bytes take 256 bytes, exactly the buffer's size, so the image bounds alone
  // make the call fail.
  const size_t big[3] = {8, 8, 1};
  bad->Record(kRecQueue, kRecMem, kRecImage, 0, origin0, big, 0, nullptr, nullptr);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, bad->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLEnqueueCopyBufferToImage: clEnqueueCopyBufferToImage is fail(%d)",
                                  CL_INVALID_VALUE)));
  }
  // m_kReplay still lists this handle under kRecImage, so no copy may be replayed after this point
  // in the test.
  QV::clReleaseMemObject(image);
}

// --- external memory -----------------------------------------------------------

TEST_F(Transfer, ExternalMemorySkipsTheCallAndPublishesANullEvent) {
  MakeExternal();
  // The live object behind the image handle is a buffer. That is harmless as long as the tag makes
  // the copy skip its driver call.
  QVResMap_Set(&m_kReplay, kRecImage, m_buffer, 1);
  char* host = static_cast<char*>(kRecHost);
  struct CCase {
    CPointer<CCLCommand> cmd;
    const char* call;
  };
  std::vector<CCase> cases;
  cases.push_back({ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 16, host, kRecEvent).Get(),
                   "clEnqueueReadBuffer"});
  cases.push_back({ReadWrite<CCLEnqueueWriteBuffer>(kRecQueue, kRecMem, 0, 16, host, kRecEvent).Get(),
                   "clEnqueueWriteBuffer"});
  cases.push_back({Copy(kRecEvent).Get(), "clEnqueueCopyBufferToImage"});
  for (CCase& c : cases) {
    SCOPED_TRACE(c.call);
    // Entering the event and counting it down removes what the previous case left, so the entry
    // found after Run comes from this case. Entering it first makes the same two steps work in the
    // first round, when there is none.
    QVResMap_Set(&m_kReplay, kRecEvent, Fake<cl_event>(0));  // no entry before
    m_kReplay.GetResMap().DecrementReferences(reinterpret_cast<long>(kRecEvent));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, c.cmd->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(std::string(c.cmd->GetRTTIName()) + ": " + c.call +
                           " can't be used with external memory"));
    EXPECT_EQ(0, log.Errors());
    // Starts as a non-null value, so null afterwards shows that the lookup wrote it and that the
    // entry really holds null.
    cl_event live = Fake<cl_event>(1);
    EXPECT_TRUE(EventEntry(kRecEvent, &live));
    EXPECT_EQ(nullptr, live);
  }
  // Nothing moved either way.
  EXPECT_TRUE(std::all_of(m_kHost.begin(), m_kHost.end(), [](unsigned char b) { return b == 0xee; }));
  EXPECT_EQ(17, BufferBytes()[17]);

  // A later command waiting on that event leaves it out (nothing was
  // enqueued to wait for) and reads; one waiting on an event never published
  // ends before its call.
  QVResMap_Set(&m_kReplay, kRecMem, m_buffer);
  {
    CLogCapture log;
    // kRecEvent has an entry with a null live event. Passing that null on would make the driver
    // reject the wait list, so it has to be dropped, leaving no events to wait for.
    EXPECT_EQ(QV_STATUS_OK, ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 4, host, nullptr, {kRecEvent})
                                ->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(0, log.Errors());
  }
  CLogCapture log;
  // 0x7777 has no entry at all, which counts as a missing object. The difference between no entry
  // and a null entry decides between failing and going on.
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT,
            ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 4, host, nullptr, {Fake<cl_event>(0x7777)})
                ->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count("CCLEnqueueReadBuffer: event is null"));
}

// The read translates its pointer before it looks at the external tag, so a bad pointer is an
// error even where the call would have been skipped.
TEST_F(Transfer, ExternalReadStillNeedsATranslatablePointer) {
  MakeExternal();
  void* unbound = Fake<void*>(0x900000);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR,
            ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 4, unbound)->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLEnqueueReadBuffer: ptr(%p, nullptr) is null", unbound)));
  EXPECT_EQ(0, log.Count("CCLEnqueueReadBuffer: clEnqueueReadBuffer can't be used with external memory"));
}

TEST_F(Transfer, ExternalMapEntersANullMappingThatUnmapErases) {
  MakeExternal();
  {
    CLogCapture log;
    ASSERT_EQ(QV_STATUS_OK, Map(0, 64, kRecEvent)->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLEnqueueMapBuffer: clEnqueueMapBuffer can't be used with external memory"));
    EXPECT_EQ(1, log.Count(Format("CCLEnqueueMapBuffer: clmem(%p, %p), tag(1)", static_cast<void*>(kRecMem),
                                  static_cast<void*>(m_buffer))));
    EXPECT_EQ(1, log.Count(Format("CCLEnqueueMapBuffer: ptr(%p, %p), size(64)", kRecMapped, nullptr)));
  }
  const CBufferMap::Map& map = m_kReplay.GetBufMap().GetMap();
  auto entry = map.find(reinterpret_cast<long>(kRecMapped));
  ASSERT_NE(map.end(), entry);
  // The range is entered with a null live address, so that the later unmap finds something to
  // count down although nothing was mapped.
  EXPECT_EQ(0u, entry->second.newPtr);
  cl_event live = Fake<cl_event>(1);
  EXPECT_TRUE(EventEntry(kRecEvent, &live));
  EXPECT_EQ(nullptr, live);

  // No command gets a pointer derived from the null mapping.
  QVResMap_Set(&m_kReplay, kRecMem, m_buffer);
  // Adding the offset to the null mapping would give address 8, a non-null pointer that a simple
  // null check would let through to the driver. Translation must fail on the null base instead.
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR,
            ReadWrite<CCLEnqueueReadBuffer>(kRecQueue, kRecMem, 0, 4, static_cast<char*>(kRecMapped) + 8)
                ->Run(QV_PROGRAM_ANY, &m_kReplay));
  // Tags the buffer as external again, so the unmap below skips the driver, which would reject a
  // pointer that was never mapped.
  MakeExternal();
  {
    CLogCapture log;
    // A pointer inside the range counts the containing entry down.
    EXPECT_EQ(QV_STATUS_OK, Unmap(static_cast<char*>(kRecMapped) + 8)->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLEnqueueUnmapMemObject: clEnqueueUnmapMemObject can't be used with external memory"));
  }
  EXPECT_EQ(0u, map.count(reinterpret_cast<long>(kRecMapped)));
}

// --- profiling -----------------------------------------------------------------

TEST_F(Transfer, ProfilingQueuesAJobPerMapAndUnmap) {
  // The configuration is a process-wide singleton, so lines left by earlier tests would spoil the
  // count and the order checked below.
  CConfig::GetInstance().ClearProfileLog();
  CConfig::GetInstance().m_bProfileCL = true;
  int mapStatus = Map(0, 16)->Run(QV_PROGRAM_ANY, &m_kReplay);
  int unmapStatus = Unmap(kRecMapped, kRecEvent)->Run(QV_PROGRAM_ANY, &m_kReplay);
  // Switched off before the statuses are asserted: a failing ASSERT leaves the test at once and
  // would keep profiling on for the tests that follow.
  CConfig::GetInstance().m_bProfileCL = false;
  ASSERT_EQ(QV_STATUS_OK, mapStatus);
  ASSERT_EQ(QV_STATUS_OK, unmapStatus);
  // Only the recorded event is published.
  size_t events = 0;
  // The map was recorded without an event, so an event created just for profiling must not show up
  // here; the unmap's recorded one is the single entry in the range.
  for (const auto& entry : m_kReplay.GetResMap().GetMap()) events += entry.first >= 0x7000 && entry.first < 0x8000;
  EXPECT_EQ(1u, events);
  cl_event unmapped = nullptr;
  ASSERT_TRUE(EventEntry(kRecEvent, &unmapped));
  ASSERT_NE(nullptr, unmapped);

  std::string text;
  // The log lines can arrive after Run has returned, so this polls until two lines are there,
  // yielding in between. The loop is bounded, so a lost line ends in the assertions below, which
  // print the text, rather than in a hang.
  for (int i = 0; i < 200000; ++i) {
    text = CConfig::GetInstance().GetProfileLogText();
    if (std::count(text.begin(), text.end(), '\n') >= 2) break;
    std::this_thread::yield();
  }
  size_t map = text.find("name=clEnqueueMapBuffer"), unmap = text.find("name=clEnqueueUnmapMemObject");
  ASSERT_NE(std::string::npos, map) << text;
  ASSERT_NE(std::string::npos, unmap) << text;
  // The lines must appear in the order in which the commands ran.
  EXPECT_LT(map, unmap);
  CConfig::GetInstance().ClearProfileLog();
}

}  // namespace
