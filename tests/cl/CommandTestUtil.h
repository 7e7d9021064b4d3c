// Helpers of the OpenCL command tests: log capture, payload bytes, an OpenCL device setup.
#ifndef VORN_TESTS_CL_COMMANDTESTUTIL_H
#define VORN_TESTS_CL_COMMANDTESTUTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Stream.h"
#include "StreamTestUtil.h"
#include "cl/OpenCL.h"
#include "vorn/QVDebug.h"

namespace vorn_test {

// A recorded handle or pointer value that no driver object stands behind.
template <class T>
T Fake(uintptr_t value) {
  return reinterpret_cast<T>(value);
}

// Captures log lines at every level, quietly, for its lifetime.
class CLogCapture {
 public:
  explicit CLogCapture(unsigned long mask = 0x3f) {
    QVDebug_SetLevel(mask);
    QV::LogSetStderr(false);
    QV::LogCaptureStart();
  }
  ~CLogCapture() { Stop(); }
  // The captured lines; capture ends.
  const std::vector<QV::CLogEntry>& Stop() {
    if (!m_bStopped) {
      m_kLines = QV::LogCaptureStop();
      QVDebug_SetLevel(7);
      QV::LogSetStderr(true);
      m_bStopped = true;
    }
    return m_kLines;
  }
  // Lines whose message (after "file:line: ") is exactly `message`.
  int Count(const std::string& message) {
    int n = 0;
    for (const QV::CLogEntry& e : Stop()) {
      const std::string& t = e.m_kText;
      std::string tail = ": " + message + "\n";
      if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0) ++n;
    }
    return n;
  }
  // Lines at error priority (levels 1 and 2).
  int Errors() {
    int n = 0;
    for (const QV::CLogEntry& e : Stop()) n += e.m_iPriority == QV::LOG_ERROR;
    return n;
  }

 private:
  std::vector<QV::CLogEntry> m_kLines;
  bool m_bStopped = false;
};

// The payload bytes of an object saved alone: its record after the marker,
// the class name, the object ID (which differs between copies) and the name.
inline std::vector<char> PayloadBytes(QV::CObject* object) {
  std::vector<char> body = SaveBody({object});
  size_t head = 10 + 4 + std::string(object->GetRTTIName()).size() + 8 + 4 + object->GetName().size();
  if (body.size() < head) return {};
  return std::vector<char>(body.begin() + static_cast<long>(head), body.end());
}

// Saves an object, loads it back, and checks that the copy saves the same
// payload bytes and that the record is exactly GetDiskUsed() bytes.
inline void ExpectSameBytesAfterReload(QV::CObject* object) {
  QV::CPointer<QV::CObject> keep(object);
  EXPECT_EQ(object->GetDiskUsed(), RecordBytes(object));
  std::vector<char> first = SaveBody({object});
  QV::CStream loaded;
  ASSERT_EQ(1, loaded.Load(first.data(), static_cast<int>(first.size()), 0));
  ASSERT_EQ(1, loaded.GetObjectCount());
  QV::CObject* copy = loaded.GetObjectAt(0);
  EXPECT_STREQ(object->GetRTTIName(), copy->GetRTTIName());
  EXPECT_EQ(object->GetDiskUsed(), copy->GetDiskUsed());
  EXPECT_EQ(object->GetName(), copy->GetName());
  EXPECT_EQ(PayloadBytes(object), PayloadBytes(copy));
}

// Builds a record body by hand: little-endian fields appended in order.
class CBodyWriter {
 public:
  CBodyWriter& Root(const std::string& className, uint64_t id, const std::string& name = "") {
    Str("QVRoot");
    Str(className);
    U64(id);
    return Str(name);
  }
  CBodyWriter& I32(int32_t v) { return Raw(&v, 4); }
  CBodyWriter& U64(uint64_t v) { return Raw(&v, 8); }
  CBodyWriter& Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  CBodyWriter& Raw(const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    m_kBytes.insert(m_kBytes.end(), c, c + n);
    return *this;
  }
  const std::vector<char>& Bytes() const { return m_kBytes; }

 private:
  std::vector<char> m_kBytes;
};

// Opens the first platform's first device, a context and a queue (any OpenCL driver).
class CCLDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(0); }
  void TearDown() override { Close(); }

  void Open(cl_command_queue_properties properties) {
    ASSERT_EQ(CL_SUCCESS, QV::clGetPlatformIDs(1, &m_platform, nullptr));
    ASSERT_EQ(CL_SUCCESS, QV::clGetDeviceIDs(m_platform, CL_DEVICE_TYPE_ALL, 1, &m_device, nullptr));
    cl_int err = CL_SUCCESS;
    m_context = QV::clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    m_queue = QV::clCreateCommandQueue(m_context, m_device, properties, &err);
    ASSERT_EQ(CL_SUCCESS, err);
  }
  void Close() {
    if (m_queue) QV::clReleaseCommandQueue(m_queue);
    if (m_context) QV::clReleaseContext(m_context);
    m_queue = nullptr;
    m_context = nullptr;
  }
  std::string DeviceText(cl_device_info what) const {
    char text[256] = {};
    QV::clGetDeviceInfo(m_device, what, sizeof(text) - 1, text, nullptr);
    return text;
  }

  cl_platform_id m_platform = nullptr;
  cl_device_id m_device = nullptr;
  cl_context m_context = nullptr;
  cl_command_queue m_queue = nullptr;
};

// Whether the device offers shared virtual memory of any kind.
inline bool HasSVM(cl_device_id device) {
  cl_device_svm_capabilities caps = 0;
  return QV::clGetDeviceInfo(device, CL_DEVICE_SVM_CAPABILITIES, sizeof(caps), &caps, nullptr) == CL_SUCCESS &&
         caps != 0;
}

// Reference count of a live OpenCL event.
inline cl_uint EventReferences(cl_event event) {
  cl_uint count = 0;
  QV::clGetEventInfo(event, CL_EVENT_REFERENCE_COUNT, sizeof(count), &count, nullptr);
  return count;
}

}  // namespace vorn_test

// Skips the rest of a test that needs shared virtual memory.
#define VORN_REQUIRE_SVM(device) \
  if (!vorn_test::HasSVM(device)) GTEST_SKIP() << "The device offers no shared virtual memory"

// Skips the rest of a test that needs the driver to reject a call: `status`
// is the driver's own answer to that call, made directly.
#define VORN_REQUIRE_REJECTION(status, what) \
  if ((status) == CL_SUCCESS)                 \
  GTEST_SKIP() << "The driver accepts " << (what) << "; this check needs a driver that rejects it"

#endif
