#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "Log.h"
#include "MemoryCopy.h"
#include "ProfileDataJob.h"
#include "StreamTestUtil.h"

using namespace QV;

namespace {

// Source and destination buffers bound in a replay context under fake
// recorded addresses; the source holds 0, 1, 2, ... and the destination 0xee.
class MemoryCopyTest : public ::testing::Test {
 protected:
  static constexpr uintptr_t kSrc = 0x10000, kDst = 0x20000;
  static constexpr size_t kBytes = 128;

  void SetUp() override {
    m_ulMask = GetDebugMask();
    LogSetStderr(false);
    std::iota(m_kSrc.begin(), m_kSrc.end(), 0);
    QVBufMap_Set(&m_kContext, Rec(kSrc), m_kSrc.data(), kBytes);
    QVBufMap_Set(&m_kContext, Rec(kDst), m_kDst.data(), kBytes);
  }
  void TearDown() override {
    QVDebug_SetLevel(m_ulMask);
    LogSetStderr(true);
  }
  static void* Rec(uintptr_t v) { return reinterpret_cast<void*>(v); }

  // Records a copy and runs it; returns the status and keeps the log lines.
  int RunCopy(uintptr_t dst, uintptr_t src, size_t length, std::vector<size_t> ds,
              std::vector<size_t> ss, std::vector<size_t> dim, CContextLocal* context) {
    CPointer<CMemoryCopy> copy(new CMemoryCopy);
    copy->Record(Rec(dst), Rec(src), length, ds.data(), ss.data(), dim.data());
    QVDebug_SetLevel(~0UL);
    LogCaptureStart();
    int status = copy->Run(QV_PROGRAM_EXECUTE, context);
    m_kLines = LogCaptureStop();
    return status;
  }
  bool Logged(int priority, const std::string& text) const {
    for (const CLogEntry& e : m_kLines)
      if (e.m_iPriority == priority && e.m_kText.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<uint8_t> Untouched() const { return std::vector<uint8_t>(kBytes, 0xee); }

  std::vector<uint8_t> m_kSrc = std::vector<uint8_t>(kBytes);
  std::vector<uint8_t> m_kDst = std::vector<uint8_t>(kBytes, 0xee);
  CContextLocal m_kContext;
  std::vector<CLogEntry> m_kLines;
  unsigned long m_ulMask = 0;
};

}  // namespace

TEST_F(MemoryCopyTest, StridedCopies) {
  struct Case {
    const char* what;
    size_t length;
    std::vector<size_t> ds, ss, dim;
    // Expected destination: byte i of dst is src[expected[i]], or 0xee for -1.
    std::vector<int> expected;
  } cases[] = {
      {"one run", 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 2, 3}},
      {"four by three, i0 fastest", 2, {2, 8, 0, 0}, {8, 32, 0, 0}, {4, 3, 1, 1},
       {0, 1, 8, 9, 16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 56, 57, 64, 65, 72, 73, 80, 81, 88, 89}},
      {"four dimensions", 1, {1, 2, 4, 8}, {1, 10, 20, 40}, {2, 2, 2, 2},
       {0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61, 70, 71}},
      {"source stride 0 repeats", 2, {2, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 1, 1}, {0, 1, 0, 1, 0, 1}},
      {"destination stride 0 overwrites", 2, {0, 0, 0, 0}, {2, 0, 0, 0}, {3, 1, 1, 1}, {4, 5, -1}},
      {"gaps stay untouched", 1, {2, 0, 0, 0}, {1, 0, 0, 0}, {3, 1, 1, 1}, {0, -1, 1, -1, 2, -1}},
      {"zero extent copies nothing", 4, {4, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 1, 1}, {-1, -1}},
      {"zero length copies nothing", 0, {4, 0, 0, 0}, {4, 0, 0, 0}, {4, 1, 1, 1}, {-1, -1}},
      {"whole buffers", kBytes, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::fill(m_kDst.begin(), m_kDst.end(), 0xee);
    EXPECT_EQ(QV_STATUS_OK, RunCopy(kDst, kSrc, c.length, c.ds, c.ss, c.dim, &m_kContext)) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      int want = c.expected[i] < 0 ? 0xee : m_kSrc[c.expected[i]];
      EXPECT_EQ(want, m_kDst[i]) << c.what << " byte " << i;
    }
  }
}

TEST_F(MemoryCopyTest, PointersInsideBoundRangesKeepTheirOffset) {
  EXPECT_EQ(QV_STATUS_OK,
            RunCopy(kDst + 100, kSrc + 10, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, &m_kContext));
  EXPECT_EQ(10, m_kDst[100]);
  EXPECT_EQ(12, m_kDst[102]);
  EXPECT_EQ(0xee, m_kDst[103]);
}

TEST_F(MemoryCopyTest, RunsOutsideTheBoundRangesAreRefused) {
  struct Case {
    const char* what;
    uintptr_t dst, src;
    size_t length;
    std::vector<size_t> ds, ss, dim;
    int status;
  } cases[] = {
      {"source run ends at the end", kDst, kSrc + kBytes - 8, 8, {}, {}, {1, 1, 1, 1}, QV_STATUS_OK},
      {"source run crosses the end", kDst, kSrc + kBytes - 8, 9, {}, {}, {1, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"destination run crosses the end", kDst + 120, kSrc, 9, {}, {}, {1, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"last destination run ends at the end", kDst, kSrc, 16, {16, 0, 0, 0}, {0, 0, 0, 0},
       {8, 1, 1, 1}, QV_STATUS_OK},
      {"last destination run crosses the end", kDst, kSrc, 16, {16, 0, 0, 0}, {0, 0, 0, 0},
       {9, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"outer stride leaves the source", kDst, kSrc, 1, {0, 0, 0, 0}, {0, 0, 0, 200},
       {1, 1, 1, 2}, QV_STATUS_UNTRANSLATED_PTR},
      {"strides that overflow", kDst, kSrc, 1, {0, 0, 0, 0}, {SIZE_MAX / 2, 0, 0, 0},
       {3, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"length that overflows with the strides", kDst, kSrc, SIZE_MAX, {1, 0, 0, 0},
       {1, 0, 0, 0}, {2, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"huge extent but a zero dimension", kDst, kSrc, 1, {SIZE_MAX, 0, 0, 0},
       {SIZE_MAX, 0, 0, 0}, {5, 0, 1, 1}, QV_STATUS_OK},
      {"source broadcast over the whole destination", kDst, kSrc, 1, {1, 0, 0, 0}, {0, 0, 0, 0},
       {kBytes, 1, 1, 1}, QV_STATUS_OK},
      {"zero strides, 16 times the destination bytes", kDst + 100, kSrc, 1, {}, {},
       {7, 4, 16, 1}, QV_STATUS_OK},
      {"zero strides, more than 16 times the destination bytes", kDst + 100, kSrc, 1, {}, {},
       {7, 4, 16, 2}, QV_STATUS_UNTRANSLATED_PTR},
      {"zero strides, long runs over 16 times the destination bytes", kDst, kSrc, kBytes, {}, {},
       {17, 1, 1, 1}, QV_STATUS_UNTRANSLATED_PTR},
      {"zero strides, 2^64 runs", kDst, kSrc, 1, {}, {}, {size_t(1) << 32, size_t(1) << 32, 1, 1},
       QV_STATUS_UNTRANSLATED_PTR},
      {"zero strides, run count overflows", kDst, kSrc, 1, {}, {}, {SIZE_MAX, 3, 5, 7}, QV_STATUS_UNTRANSLATED_PTR},
  };
  for (Case& c : cases) {
    for (auto* v : {&c.ds, &c.ss}) v->resize(4, 0);
    std::fill(m_kDst.begin(), m_kDst.end(), 0xee);
    EXPECT_EQ(c.status, RunCopy(c.dst, c.src, c.length, c.ds, c.ss, c.dim, &m_kContext)) << c.what;
    if (c.status != QV_STATUS_OK) {
      EXPECT_EQ(Untouched(), m_kDst) << c.what;
      EXPECT_TRUE(Logged(LOG_ERROR, "CMemoryCopy: ")) << c.what;
    }
  }
}

TEST_F(MemoryCopyTest, UntranslatedPointersWarnAndSucceed) {
  struct Case {
    const char* what;
    uintptr_t dst, src;
    CContextLocal* context;
    const char* warning;
  } cases[] = {
      {"destination outside every range", kDst + kBytes, kSrc, &m_kContext,
       "CMemoryCopy: pDst((nil)) or pSrc(0x"},
      {"source outside every range", kDst, 0x5, &m_kContext, "or pSrc((nil)) is null"},
      {"recorded null", 0, kSrc, &m_kContext, "CMemoryCopy: pDst((nil)) or pSrc(0x"},
      {"no replay context", kDst, kSrc, nullptr, "CMemoryCopy: pDst((nil)) or pSrc((nil)) is null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QV_STATUS_OK, RunCopy(c.dst, c.src, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, c.context))
        << c.what;
    EXPECT_TRUE(Logged(LOG_WARN, c.warning)) << c.what;
    EXPECT_EQ(Untouched(), m_kDst) << c.what;
  }
}

TEST_F(MemoryCopyTest, RunLogsTheTranslatedCopy) {
  RunCopy(kDst, kSrc, 4, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 1, 1, 1}, &m_kContext);
  EXPECT_TRUE(Logged(LOG_INFO, "\t pDst        (0x20000, 0x"));
  EXPECT_TRUE(Logged(LOG_INFO, "\t copyLength  (4)                \n"));
  EXPECT_TRUE(Logged(LOG_INFO, "\t dstStride   (1, 2, 3, 4) \n"));
  EXPECT_TRUE(Logged(LOG_INFO, "\t srcStride   (5, 6, 7, 8) \n"));
  EXPECT_TRUE(Logged(LOG_INFO, "\t dimension   (1, 1, 1, 1) \n"));
}

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(MemoryCopyTest, ProfiledRunsQueueOneLineEach) {
  CConfig& config = CConfig::GetInstance();
  config.ClearProfileLog();
  const std::vector<size_t> zero(4, 0);
  RunCopy(kDst, kSrc, 4, zero, zero, {1, 1, 1, 1}, &m_kContext);  // not profiled
  config.m_bProfileCL = true;
  RunCopy(kDst, kSrc, 4, zero, zero, {1, 1, 1, 1}, &m_kContext);
  RunCopy(kDst, kSrc, 4, zero, zero, {1, 0, 1, 1}, &m_kContext);     // nothing copied: still timed
  RunCopy(kDst + kBytes, kSrc, 4, zero, zero, {1, 1, 1, 1}, &m_kContext);  // untranslated: not timed
  RunCopy(kDst, kSrc, 4, {1, 0, 0, 0}, zero, {kBytes, 1, 1, 1}, &m_kContext);  // refused: not timed
  config.m_bProfileCL = false;
  // Jobs are handled in order: once the marker's line is there, all are.
  CThreadJobQ::GetInstance().EnqueueJob(new CProfileDataJob("marker", 0.0f));
  std::string text;
  for (int i = 0; i < 2000 && Count(text, "name(marker)") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    text = config.GetProfileLogText();
  }
  ASSERT_EQ(1u, Count(text, "name(marker)"));
  EXPECT_EQ(2u, Count(text, "program((nil)), kernel((nil)), name(MemoryCopy), option(None)\n"));
  config.ClearProfileLog();
}

TEST(MemoryCopy, RoundTripKeepsThe120BytePayload) {
  size_t ds[4] = {1, 2, 3, 4}, ss[4] = {5, 6, 7, 8}, dim[4] = {9, 10, 11, 12};
  CPointer<CMemoryCopy> copy(new CMemoryCopy);
  copy->SetName("copy");
  copy->Record(reinterpret_cast<void*>(0x1000), reinterpret_cast<const void*>(0x2000),
               (1ull << 32) + 3, ds, ss, dim);
  EXPECT_EQ(vorn_test::RecordBytes(copy), copy->GetDiskUsed());
  EXPECT_EQ(CMemoryCopy().GetDiskUsed() + 4, copy->GetDiskUsed());  // the name
  std::vector<char> body = vorn_test::SaveBody({copy});
  std::vector<uint64_t> payload(15);
  ASSERT_GE(body.size(), 120u);
  std::memcpy(payload.data(), body.data() + body.size() - 120, 120);
  EXPECT_EQ((std::vector<uint64_t>{0x1000, 0x2000, (1ull << 32) + 3, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                   10, 11, 12}),
            payload);

  auto loaded = vorn_test::ExpectRoundTrip(copy);
  auto* back = loaded->GetObjectAt(0)->As<CMemoryCopy>();
  ASSERT_NE(nullptr, back);
  EXPECT_EQ("copy", back->GetName());
  EXPECT_EQ((1ull << 32) + 3, back->GetCopyLength());
  EXPECT_EQ(12u, back->GetDimension()[3]);
  EXPECT_EQ(8u, back->GetSrcStride()[3]);

  CJsonLog log;
  back->DumpLog(log);
  std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("\"m_copyLength\" : \"3\""));  // low 32 bits
  EXPECT_NE(std::string::npos, text.find("\"m_pDst      \" : \"0x1000\""));
  EXPECT_NE(std::string::npos, text.find("\"m_dimension \" : \n[\n\"9\",\n\"10\",\n\"11\",\n\"12\"\n]"));
}

TEST(MemoryCopy, TruncatedPayloadFailsTheLoad) {
  size_t zero[4] = {};
  CPointer<CMemoryCopy> copy(new CMemoryCopy);
  copy->Record(reinterpret_cast<void*>(0x1000), reinterpret_cast<const void*>(0x2000), 8, zero,
               zero, zero);
  std::vector<char> body = vorn_test::SaveBody({copy});
  CStream stream;
  EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(body.size()) - 1, 0));
}
