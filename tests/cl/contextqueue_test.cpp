// Context and command-queue commands: record on PoCL, stream, replay in a
// fresh replay context with the devices matched by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "Program.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

// The handles are plain numbers that serve as keys: a saved body carries 0x1000, 0x2000 or 0x3000,
// and after a replay the live object is looked up in the resource map under the same number
// through these constants.
const cl_device_id kRecDevice = Fake<cl_device_id>(0x1000);
const cl_context kRecContext = Fake<cl_context>(0x2000);
const cl_command_queue kRecQueue = Fake<cl_command_queue>(0x3000);
// Saved lists carry this number as the value of CL_CONTEXT_PLATFORM. The replay tests expect it to
// be gone from the list afterwards, with the live platform in its place.
const cl_context_properties kRecPlatform = 0xdead0;

struct CDeviceEntry {
  std::string name;
  uint64_t handle;
};
struct CVersionEntry {
  std::string name;
  std::string version;
};

// A context record in the saved layout: properties, device count, devices,
// the version entries as given, context.
std::vector<char> ContextBody(const std::vector<int64_t>& properties,
                              const std::vector<CDeviceEntry>& devices,
                              const std::vector<CVersionEntry>& versions, uint64_t context,
                              const std::string& name = "") {
  CBodyWriter w;
  // The count covers every element of the list, the terminator included where there is one, so
  // {CL_CONTEXT_PLATFORM, p, 0} is written as 3. Lists without a terminator, or with a lone key,
  // are written just as given.
  w.Root("CCLCreateContext", 0x77, name).I32(static_cast<int32_t>(properties.size()));
  for (int64_t p : properties) w.U64(static_cast<uint64_t>(p));
  w.I32(static_cast<int32_t>(devices.size()));
  for (const CDeviceEntry& d : devices) w.Str(d.name).U64(d.handle);
  // No count goes in front of the version entries. A reader can rely only on the device count
  // above, which is why a well-formed body needs one version entry per device, with "" for a
  // device that has none.
  for (const CVersionEntry& v : versions) w.Str(v.name).Str(v.version);
  w.U64(context);
  return w.Bytes();
}

std::vector<char> QueueBody(uint64_t context, uint64_t properties, uint64_t device, uint64_t queue) {
  // The ID 0x88 differs from the 0x77 used by ContextBody, so the two records can be joined into
  // one stream without sharing an ID.
  return CBodyWriter().Root("CCLCreateCommandQueue", 0x88).U64(context).U64(properties).U64(device).U64(queue).Bytes();
}

// Loads a body that must hold `count` top-level objects.
void LoadBody(CStream& stream, const std::vector<char>& body, int count = 1) {
  // ASSERT_ macros need a function returning void, so results go back through `stream`. A failed
  // assertion leaves this helper but not the test that called it.
  ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  ASSERT_EQ(count, stream.GetObjectCount());
}

std::vector<cl_context_properties> LiveProperties(cl_context context) {
  // The first call asks only for the size in bytes. A context that reports no properties gives
  // size 0, hence an empty vector and no second call.
  size_t size = 0;
  QV::clGetContextInfo(context, CL_CONTEXT_PROPERTIES, 0, nullptr, &size);
  std::vector<cl_context_properties> out(size / sizeof(cl_context_properties));
  if (size) QV::clGetContextInfo(context, CL_CONTEXT_PROPERTIES, size, out.data(), nullptr);
  return out;
}

// The key and value pairs of a property list, before its 0 key.
std::vector<cl_context_properties> Pairs(const std::vector<cl_context_properties>& list) {
  std::vector<cl_context_properties> out;
  // Only a 0 in key position ends the walk; a 0 value is kept. With {k, 0, 0} the pair (k, 0) is
  // taken at i = 0, and at i = 2 the test 3 < 3 stops the loop. The same bound drops a last key
  // that has no value.
  for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2) out.insert(out.end(), {list[i], list[i + 1]});
  return out;
}

// The base fixture supplies the live platform, device, context and queue; m_kReplay is the replay
// side and holds the map from recorded to live handles. GoogleTest builds a new fixture object for
// each test, so entries published by one test are not seen by the next.
class ContextQueue : public vorn_test::CCLDeviceFixture {
 protected:
  void TearDown() override {
    m_kReplay.ReleaseOwned();  // what the replay made
    CCLDeviceFixture::TearDown();
  }
  // Runs a loaded context command in the replay context.
  int RunContext(CCLCreateContext* command) { return command->Run(QV_PROGRAM_ANY, &m_kReplay); }
  // Bodies built by hand take their name and version from the live device, so matching by name
  // works on whatever device the fixture opened.
  std::string Name() const { return DeviceText(CL_DEVICE_NAME); }
  std::string Version() const { return DeviceText(CL_DEVICE_VERSION); }

  CContextLocal m_kReplay;
};

}  // namespace

TEST(CLCreateContext, PropertyCount) {
  const cl_context_properties platform[] = {CL_CONTEXT_PLATFORM, 5, 0};
  // Keys sit at even indexes, so the 0 at index 3 is a value and counting goes on to the 0 at
  // index 4. That makes 5 elements, and the 99 behind the terminator is left out.
  const cl_context_properties two[] = {CL_CONTEXT_PLATFORM, 5, 0x1085, 0, 0, 99};
  // A negative number in key position ends the list as 0 does: -3 at index 2 gives a count of 3,
  // and 77 is not read as part of the list.
  const cl_context_properties negative[] = {CL_CONTEXT_PLATFORM, 5, -3, 77};
  const cl_context_properties empty[] = {0, 1};
  struct Case {
    const cl_context_properties* list;
    int count;
  } cases[] = {{nullptr, 0}, {empty, 1}, {platform, 3}, {two, 5}, {negative, 3}};
  CCLCreateContext c;
  for (const Case& k : cases) EXPECT_EQ(k.count, c.GetPropertyCount(k.list));

  // Record keeps the values through the terminator, a negative one included.
  CPointer<CCLCreateContext> r(new CCLCreateContext);
  CLogCapture log;
  r->Record(negative, 0, nullptr, kRecContext);
  EXPECT_EQ((std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, 5, -3}), r->GetProperties());
  EXPECT_EQ(kRecContext, r->GetContext());
}

TEST_F(ContextQueue, RecordKeepsNameAndVersionPerDevice) {
  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                              reinterpret_cast<cl_context_properties>(m_platform), 0};
  CPointer<CCLCreateContext> c(new CCLCreateContext);
  EXPECT_EQ(QV_STATUS_OK, c->Record(properties, 1, &m_device, m_context));
  ASSERT_EQ(1u, c->GetDeviceIds().size());
  // Both maps are keyed by device name, since a handle from the recording run means nothing to a
  // later process while the name can still be matched.
  EXPECT_EQ(m_device, c->GetDeviceIds().at(Name()));
  EXPECT_EQ(Version(), c->GetDeviceVersion().at(Name()));
  EXPECT_EQ(3u, c->GetProperties().size());

  // GetDiskUsed per the layout: base + 8 n + 8 + (name + 12) + (name + version + 8) + 8.
  long long expected = c->CCLCommand::GetDiskUsed() + 8 * 3 + 8 + (Name().size() + 12) +
                       (Name().size() + Version().size() + 8) + 8;
  // Strings take 4 bytes for their length plus their characters. With a name of 5 and a version of
  // 10 characters the sum above the base is 24 + 8 + 17 + 23 + 8 = 80 bytes.
  EXPECT_EQ(expected, c->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(c);

  CJsonLog json;
  c->DumpLog(json);
  std::string text = json.Text();
  EXPECT_NE(std::string::npos, text.find("\"m_context\" : \"" + Format("%p", static_cast<void*>(m_context)) + "\""));
  EXPECT_NE(std::string::npos, text.find("\"m_deviceIds\" : \n[\n\"" + Name() + "\",\n\"" +
                                         Format("%p", static_cast<void*>(m_device)) + "\"\n]"));
  EXPECT_NE(std::string::npos, text.find("\"m_deviceVersions\" : \n[\n\"" + Name() + "\",\n\"" + Version()));
  EXPECT_EQ(std::string::npos, text.find("m_kProperties"));
}

TEST_F(ContextQueue, TwoDevicesOfOneNameKeepOneEntry) {
  // Passing one device twice produces two equal names without needing a second device. The second
  // entry falls on the first one's key, so the maps end with 1 entry for 2 devices and Record
  // reports the mismatch.
  cl_device_id twice[] = {m_device, m_device};
  CPointer<CCLCreateContext> c(new CCLCreateContext);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, c->Record(nullptr, 2, twice, m_context));
  EXPECT_EQ(1, log.Count("CCLCreateContext::Record: GetDeviceInfo() is failed(25)"));
  EXPECT_EQ(1u, c->GetDeviceIds().size());
  EXPECT_EQ(1u, c->GetDeviceVersion().size());
  EXPECT_TRUE(c->GetProperties().empty());
}

TEST(CLCreateContextStream, EqualSizedMapsKeepTheLayout) {
  std::vector<char> body = ContextBody({CL_CONTEXT_PLATFORM, kRecPlatform, 0},
                                       {{"cpu-a", 0x1000}, {"cpu-b", 0x1001}},
                                       {{"cpu-a", "OpenCL 3.0 x"}, {"cpu-b", "OpenCL 1.2 y"}}, 0x2000, "ctx");
  CStream stream;
  LoadBody(stream, body);
  CCLCreateContext* c = stream.GetObjectAt(0)->As<CCLCreateContext>();
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("OpenCL 1.2 y", c->GetDeviceVersion().at("cpu-b"));
  EXPECT_EQ(Fake<cl_device_id>(0x1001), c->GetDeviceIds().at("cpu-b"));
  std::vector<char> again = vorn_test::SaveBody({c});
  // The sizes must agree before the slices below are compared, because those are cut at fixed
  // offsets in both buffers.
  ASSERT_EQ(body.size(), again.size());
  // Same bytes apart from the object ID.
  std::vector<char> head(body.begin(), body.begin() + 30), tail(body.begin() + 38, body.end());
  // The object ID fills bytes 30 to 37: it follows 10 bytes of head and the class name, which
  // takes 4 + 16 = 20.
  EXPECT_EQ(head, std::vector<char>(again.begin(), again.begin() + 30));
  EXPECT_EQ(tail, std::vector<char>(again.begin() + 38, again.end()));
  // GetDiskUsed leaves out the first 10 bytes of the head, so the saved body of this single object
  // is larger by exactly that much.
  EXPECT_EQ(c->GetDiskUsed() + 10, static_cast<int>(again.size()));
}

TEST(CLCreateContextStream, DeviceWithoutVersionDoesNotEatTheNextRecord) {
  // cpu-b had no version at record time: its entry is saved with "".
  std::vector<char> body = ContextBody({}, {{"cpu-a", 0x1000}, {"cpu-b", 0x1001}},
                                       {{"cpu-a", "OpenCL 3.0 x"}, {"cpu-b", ""}}, 0x2000);
  std::vector<char> queue = QueueBody(0x2000, 0, 0x1000, 0x3000);
  // The queue record follows directly, so a reader that took one string too many or too few for
  // cpu-b would start the next object at the wrong byte. Finding the queue handle intact below
  // shows that the reader stopped at the right place.
  body.insert(body.end(), queue.begin(), queue.end());
  CStream stream;
  LoadBody(stream, body, 2);
  CCLCreateContext* c = stream.GetObjectAt(0)->As<CCLCreateContext>();
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(2u, c->GetDeviceIds().size());
  // The empty version is read from the stream but gets no map entry, leaving 2 devices and 1
  // version. Saving must still write "" for cpu-b, which the reload comparison below depends on.
  EXPECT_EQ(1u, c->GetDeviceVersion().size());
  CCLCreateCommandQueue* q = stream.GetObjectAt(1)->As<CCLCreateCommandQueue>();
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(kRecQueue, q->GetCommandQueue());
  vorn_test::ExpectSameBytesAfterReload(c);
  vorn_test::ExpectSameBytesAfterReload(q);
}

TEST(CLCreateContextStream, BadDeviceCountsFailTheLoad) {
  CLogCapture log;
  // The body holds one device, so 3 asks for more than is there; -1 and 0x7fffffff are the
  // negative and the largest 32-bit count. The count sits at offset 46: 42 bytes of head plus 4
  // for the property count, which is 0.
  for (int32_t count : {-1, 3, 0x7fffffff}) {
    std::vector<char> body = ContextBody({}, {{"cpu-a", 0x1000}}, {{"cpu-a", "v"}}, 0x2000);
    // The device count follows the head (10 + 20 + 8 + 4) and the empty property list.
    std::memcpy(body.data() + 46, &count, 4);
    CStream stream;
    EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(body.size()), 0)) << count;
  }
}

TEST_F(ContextQueue, ReplayMatchesDevicesByName) {
  CStream stream;
  LoadBody(stream, ContextBody({CL_CONTEXT_PLATFORM, kRecPlatform, 0}, {{Name(), 0x1000}},
                               {{Name(), Version()}}, 0x2000));
  CCLCreateContext* c = stream.GetObjectAt(0)->As<CCLCreateContext>();
  // QV_LEVEL_INFO is added to the mask for the message counted below, which pairs the recorded
  // context with the live one.
  CLogCapture log(7 | QV_LEVEL_INFO);
  ASSERT_EQ(QV_STATUS_OK, RunContext(c));
  EXPECT_EQ(m_device, QVResMap_Get(&m_kReplay, kRecDevice));
  cl_context live = QVResMap_Get(&m_kReplay, kRecContext);
  ASSERT_NE(nullptr, live);
  cl_uint devices = 0;
  ASSERT_EQ(CL_SUCCESS, QV::clGetContextInfo(live, CL_CONTEXT_NUM_DEVICES, sizeof(devices), &devices, nullptr));
  EXPECT_EQ(1u, devices);
  EXPECT_EQ(1, log.Count("CCLCreateContext: context(" + Format("%p", static_cast<void*>(kRecContext)) + ", " +
                         Format("%p", static_cast<void*>(live)) + ")"));

  // The live platform replaced the recorded one in the command itself.
  cl_context_properties platform = reinterpret_cast<cl_context_properties>(m_platform);
  EXPECT_EQ((std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, platform, 0}), c->GetProperties());
  EXPECT_EQ((std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, platform, 0}), LiveProperties(live));

  // A second run makes a new context and overwrites the entry with count 1;
  // the earlier context gets back both references (created and retained).
  ASSERT_EQ(CL_SUCCESS, QV::clRetainContext(live));
  // The driver's count and the map entry's count are raised together, so both stand at 2. The next
  // run has to release the old context as often as the entry says, or one reference would be left
  // over.
  m_kReplay.GetResMap().IncrementReferences(reinterpret_cast<long>(kRecContext));
  ASSERT_EQ(QV_STATUS_OK, RunContext(c));
  EXPECT_NE(live, QVResMap_Get(&m_kReplay, kRecContext));
  EXPECT_EQ(1, m_kReplay.GetResMap().Find(reinterpret_cast<long>(kRecContext))->references);
}

TEST_F(ContextQueue, ReplayBuildsThePropertyList) {
  const cl_context_properties live = reinterpret_cast<cl_context_properties>(m_platform);
  // CL_FALSE is 0, so this pair ends in a 0 that is a value. The cases use it with and without a
  // real terminator to show that the two are told apart.
  const long sync[] = {CL_CONTEXT_INTEROP_USER_SYNC, CL_FALSE};
  const long platformOnly[] = {CL_CONTEXT_PLATFORM, static_cast<long>(live)};
  struct Case {
    const char* label;
    // This may be a list that Record would not produce, such as one with no terminator or a key
    // without a value. Replay drops the incomplete key and closes the list itself.
    std::vector<int64_t> recorded;
    std::vector<long> extended;
    std::vector<cl_context_properties> driver;  // what the live context reports
    // The added number counts the extension with a 0 appended unless its last element is 0
    // already; the total is the length of the final list. Recorded {platform, p, 0} with {sync, 0,
    // 0} adds 3, and the recorded terminator goes, so the total is 2 + 3 = 5. With {sync, 0} alone
    // 2 are added, but the total is 3 because the list still needs its terminator.
    std::string added;                          // the level-8 message, if any
  } cases[] = {
      {"null, no extension", {}, {}, {}, ""},
      {"null, extension alone", {}, {platformOnly[0], platformOnly[1]}, {CL_CONTEXT_PLATFORM, live, 0},
       "CCLCreateContext: add 3 extended properties, total size 3"},
      {"recorded and extended", {CL_CONTEXT_PLATFORM, kRecPlatform, 0}, {sync[0], sync[1], 0},
       {CL_CONTEXT_PLATFORM, live, CL_CONTEXT_INTEROP_USER_SYNC, CL_FALSE, 0},
       "CCLCreateContext: add 3 extended properties, total size 5"},
      {"recorded printf dropped",
       {CL_CONTEXT_PLATFORM, kRecPlatform, CL_PRINTF_CALLBACK_ARM, 0xabc, CL_PRINTF_BUFFERSIZE_ARM, 4096, 0},
       {}, {CL_CONTEXT_PLATFORM, live, 0}, ""},
      {"extension ending in a 0 value", {}, {sync[0], sync[1]},
       {CL_CONTEXT_INTEROP_USER_SYNC, CL_FALSE, 0}, "CCLCreateContext: add 2 extended properties, total size 3"},
      {"negative terminator ends in 0", {CL_CONTEXT_PLATFORM, kRecPlatform, -1}, {},
       {CL_CONTEXT_PLATFORM, live, 0}, ""},
      {"loaded list without terminator", {CL_CONTEXT_PLATFORM, kRecPlatform}, {},
       {CL_CONTEXT_PLATFORM, live, 0}, ""},
      {"loaded key without value", {CL_CONTEXT_PLATFORM}, {sync[0], sync[1], 0},
       {CL_CONTEXT_INTEROP_USER_SYNC, CL_FALSE, 0}, "CCLCreateContext: add 3 extended properties, total size 3"},
  };
  // Drivers that report the list exactly as given show its terminator too;
  // others are compared on the pairs they kept.
  const std::vector<cl_context_properties> probe = {CL_CONTEXT_INTEROP_USER_SYNC, CL_FALSE, 0};
  cl_int err = CL_SUCCESS;
  cl_context given = QV::clCreateContext(probe.data(), 1, &m_device, nullptr, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // The probe itself holds a 0 value before its terminator, so an exact match shows that the
  // driver keeps both zeros. Otherwise the cases compare pairs only.
  const bool asGiven = LiveProperties(given) == probe;
  QV::clReleaseContext(given);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // A new replay context for each case keeps the extended properties and map entries of one case
    // out of the next.
    CContextLocal replay;
    if (!k.extended.empty()) replay.SetCLContextExtendedProp(k.extended.data(), static_cast<int>(k.extended.size()));
    CStream stream;
    LoadBody(stream, ContextBody(k.recorded, {{Name(), 0x1000}}, {{Name(), Version()}}, 0x2000));
    CCLCreateContext* c = stream.GetObjectAt(0)->As<CCLCreateContext>();
    CLogCapture log(7 | QV_LEVEL_DEBUG);
    ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &replay));
    cl_context context = QVResMap_Get(&replay, kRecContext);
    ASSERT_NE(nullptr, context);
    if (asGiven) {
      EXPECT_EQ(k.driver, LiveProperties(context));
    } else {
      EXPECT_EQ(Pairs(k.driver), Pairs(LiveProperties(context)));
    }
    // Cases with an empty `added` make no claim about the log.
    if (!k.added.empty()) {
      EXPECT_EQ(1, log.Count(k.added));
    }
  }
}

TEST_F(ContextQueue, MissingDeviceNameFailsAfterPublishingTheOthers) {
  CStream stream;
  LoadBody(stream, ContextBody({}, {{Name(), 0x1000}, {"No such device", 0x1001}},
                               {{Name(), Version()}, {"No such device", "OpenCL 9.9"}}, 0x2000));
  CLogCapture log;
  // The first name matches and its device is published at once. Only afterwards is the number of
  // matches, 1, compared with the 2 recorded devices, so the run fails before a context is created
  // and the context handle stays unmapped.
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, RunContext(stream.GetObjectAt(0)->As<CCLCreateContext>()));
  EXPECT_EQ(1, log.Count("CCLCreateContext: device count isn't matched"));
  EXPECT_EQ(1, log.Errors());
  EXPECT_EQ(m_device, QVResMap_Get(&m_kReplay, kRecDevice));
  EXPECT_EQ(nullptr, QVResMap_Get(&m_kReplay, kRecContext));
}

TEST_F(ContextQueue, RecordedZeroDeviceIsSelectedNotPublished) {
  CStream stream;
  // A device handle of 0 cannot serve as a map key, yet its name still selects the live device for
  // the context.
  LoadBody(stream, ContextBody({}, {{Name(), 0}}, {{Name(), Version()}}, 0x2000));
  EXPECT_EQ(QV_STATUS_OK, RunContext(stream.GetObjectAt(0)->As<CCLCreateContext>()));
  // The context got the device; only the context is published.
  ASSERT_EQ(1u, m_kReplay.GetResMap().GetMap().size());
  cl_uint devices = 0;
  QV::clGetContextInfo(QVResMap_Get(&m_kReplay, kRecContext), CL_CONTEXT_NUM_DEVICES, sizeof(devices), &devices,
                       nullptr);
  EXPECT_EQ(1u, devices);
}

TEST(CLCreateCommandQueue, RecordStreamAndLog) {
  CPointer<CCLCreateCommandQueue> q(new CCLCreateCommandQueue);
  q->SetName("queue");
  // Record takes the device before the properties, while the stream has the properties first.
  // Swapping the two in either place would change the saved bytes checked below.
  EXPECT_EQ(QV_STATUS_OK, q->Record(kRecContext, kRecDevice, CL_QUEUE_PROFILING_ENABLE, kRecQueue));
  EXPECT_EQ(q->CCLCommand::GetDiskUsed() + 32, q->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(q);
  // Stream order: context, properties, device, queue.
  std::vector<char> expected = QueueBody(0x2000, CL_QUEUE_PROFILING_ENABLE, 0x1000, 0x3000);
  // Only the last 32 bytes are compared, four values of 8 bytes each, because the heads differ in
  // object ID and in the name "queue".
  EXPECT_EQ(std::vector<char>(expected.end() - 32, expected.end()), vorn_test::PayloadBytes(q));
  EXPECT_EQ(32u, vorn_test::PayloadBytes(q).size());

  CJsonLog json;
  q->DumpLog(json);
  std::string text = json.Text();
  // Log keys are padded with blanks to 12 characters, the length of m_properties, so the blanks
  // are part of the searched text.
  EXPECT_NE(std::string::npos, text.find("\"m_context   \" : \"" + Format("%p", static_cast<void*>(kRecContext))));
  EXPECT_NE(std::string::npos, text.find("\"m_cmdQueue  \" : \"" + Format("%p", static_cast<void*>(kRecQueue))));
  EXPECT_NE(std::string::npos, text.find("\"m_properties\" : \"0x2\""));
  EXPECT_EQ(std::string::npos, text.find("m_device"));

  CPointer<CObject> copy(q->CopyConstructTo());
  EXPECT_EQ("queue", copy->GetName());
  // The copy takes over the object's name but not the recorded queue handle, which starts out
  // null.
  EXPECT_EQ(nullptr, copy->As<CCLCreateCommandQueue>()->GetCommandQueue());
}

TEST_F(ContextQueue, QueueReplayChecksDeviceThenContext) {
  CCLCreateCommandQueue q;
  q.Record(kRecContext, kRecDevice, 0, kRecQueue);
  {
    CLogCapture log;
    // The map is still empty, so both lookups would fail. The device is looked up first and ends
    // the run, which is why the log holds a single error and it names the device.
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, q.Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLCreateCommandQueue: deviceId is null"));
    EXPECT_EQ(1, log.Errors());
  }
  // Entries are set by hand here, in place of a context command that would publish them. With the
  // device present, the run gets as far as the context check.
  QVResMap_Set(&m_kReplay, kRecDevice, m_device);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, q.Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLCreateCommandQueue: context is null"));
  }
  QVResMap_Set(&m_kReplay, kRecContext, m_context);
  CCLCreateCommandQueue bad;
  bad.Record(kRecContext, kRecDevice, 0x80000000ull, kRecQueue);
  {
    cl_int err = CL_SUCCESS;
    // The driver is asked directly first, since the failure expected from `bad` depends on it
    // refusing this property bit. A driver that accepts it returns a queue, which must be
    // released.
    cl_command_queue accepted = QV::clCreateCommandQueue(m_context, m_device, 0x80000000ull, &err);
    if (accepted) QV::clReleaseCommandQueue(accepted);
    VORN_REQUIRE_REJECTION(err, "unknown queue properties");
  }
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, bad.Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLCreateCommandQueue: clCreateCommandQueue is fail(-30)"));
    // A failed create publishes nothing, so the recorded queue handle is still free for the run of
    // `q` below.
    EXPECT_EQ(nullptr, QVResMap_Get(&m_kReplay, kRecQueue));
  }
  ASSERT_EQ(QV_STATUS_OK, q.Run(QV_PROGRAM_ANY, &m_kReplay));
  cl_command_queue live = QVResMap_Get(&m_kReplay, kRecQueue);
  ASSERT_NE(nullptr, live);
  EXPECT_EQ(CL_SUCCESS, QV::clFinish(live));
}

TEST_F(ContextQueue, ProfilingAddsTimestampsToTheLiveQueueOnly) {
  CPointer<CCLCreateCommandQueue> q(new CCLCreateCommandQueue);
  q->Record(kRecContext, kRecDevice, 0, kRecQueue);
  QVResMap_Set(&m_kReplay, kRecDevice, m_device);
  QVResMap_Set(&m_kReplay, kRecContext, m_context);
  // The profiling run comes first on purpose: had it written the flag into the command, the second
  // run would still create a profiling queue and fail the check.
  for (bool profiling : {true, false}) {
    CConfig::GetInstance().m_bProfileCL = profiling;
    int status = q->Run(QV_PROGRAM_ANY, &m_kReplay);
    // The configuration is shared by the whole process, so the flag is cleared before the
    // assertion, which could otherwise leave the test with profiling still on.
    CConfig::GetInstance().m_bProfileCL = false;
    ASSERT_EQ(QV_STATUS_OK, status);
    cl_command_queue live = QVResMap_Get(&m_kReplay, kRecQueue);
    cl_command_queue_properties properties = 0;
    ASSERT_EQ(CL_SUCCESS, QV::clGetCommandQueueInfo(live, CL_QUEUE_PROPERTIES, sizeof(properties), &properties, nullptr));
    EXPECT_EQ(profiling, (properties & CL_QUEUE_PROFILING_ENABLE) != 0);
  }
  std::vector<char> payload = vorn_test::PayloadBytes(q);
  // Starting from 1 means that the 0 expected below can only come from the payload. The properties
  // are at offset 8, behind the 8-byte context handle.
  uint64_t saved = 1;
  ASSERT_EQ(32u, payload.size());
  std::memcpy(&saved, payload.data() + 8, 8);
  EXPECT_EQ(0u, saved);
}

// Record on PoCL into a program, save it, load it in a fresh stream and
// replay it in a fresh replay context.
TEST_F(ContextQueue, RecordedProgramReplaysInAFreshContext) {
  std::vector<char> saved;
  {
    CPointer<CProgram> program(new CProgram);
    CCLCreateContext* c = new CCLCreateContext;
    ASSERT_EQ(QV_STATUS_OK, c->Record(nullptr, 1, &m_device, m_context));
    // The context command must be attached before the queue command, because replaying the queue
    // looks up the device and context entries that the context command publishes.
    program->AttachCommand(c);
    CCLCreateCommandQueue* q = new CCLCreateCommandQueue;
    q->Record(m_context, m_device, 0, m_queue);
    program->AttachCommand(q);
    saved = vorn_test::SaveBody({program});
  }
  CStream stream;
  // The program is the one top-level object; its two commands are saved inside it and do not add
  // to the count.
  LoadBody(stream, saved);
  CProgram* program = stream.GetObjectAt(0)->As<CProgram>();
  ASSERT_NE(nullptr, program);
  ASSERT_EQ(QV_STATUS_OK, program->Run(QV_PROGRAM_ANY, &m_kReplay));
  // The recorded handles are the fixture's own live ones here, and they act only as keys. The
  // context maps to a newly created one, while the device maps to itself because the name match
  // finds the same device.
  cl_context context = QVResMap_Get(&m_kReplay, m_context);
  cl_command_queue queue = QVResMap_Get(&m_kReplay, m_queue);
  ASSERT_NE(nullptr, context);
  ASSERT_NE(nullptr, queue);
  EXPECT_NE(m_context, context);
  EXPECT_EQ(m_device, QVResMap_Get(&m_kReplay, m_device));
  cl_context owner = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(owner), &owner, nullptr));
  // The queue must belong to the replayed context. Had the recorded handle been passed to the
  // driver, the call could still have worked, since that context is alive too, and only this
  // comparison would show it.
  EXPECT_EQ(context, owner);
  EXPECT_EQ(CL_SUCCESS, QV::clFinish(queue));
}
