/*
 * Records a strided copy in up to four dimensions and carries it out later, when the command is
 * run. Recording keeps the raw pointers and its own copies of the arrays. Running translates both
 * pointers through the context, checks that the bytes touched lie inside the translated ranges and
 * that the total work is bounded, and only then moves the runs. When profiling is on, the time
 * taken is queued as a job.
 */
#include "MemoryCopy.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "Payload.h"
#include "ProfileDataJob.h"
#include "Stream.h"
#include "ThreadJobQ.h"

namespace QV {

const CRTTI CMemoryCopy::ms_kRTTI("CMemoryCopy", &CCommand::ms_kRTTI);

namespace {

void CopyArray(size_t (&to)[4], const size_t* from) {
  // A null array is recorded as zeros; a null dimension thus makes a copy that moves nothing.
  for (int i = 0; i < 4; ++i) to[i] = from ? from[i] : 0;
}

std::vector<std::string> ArrayItems(const size_t (&values)[4]) {
  std::vector<std::string> items;
  for (size_t v : values) {
    char text[64];
    std::snprintf(text, sizeof(text), "%zu", v);
    items.emplace_back(text);
  }
  return items;
}

}  // namespace

// The fields take as many bytes in memory as on disk.
int CMemoryCopy::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) + PayloadBytes(*this));
}

void CMemoryCopy::LogFields(CJsonLog& log) const {
  log.Log("m_pDst      ", "%p", m_pDst);
  log.Log("m_pSrc      ", "%p", m_pSrc);
  log.Log("m_copyLength", "%u", static_cast<unsigned>(m_copyLength));
  log.Log("m_dstStride ", ArrayItems(m_dstStride));
  log.Log("m_srcStride ", ArrayItems(m_srcStride));
  log.Log("m_dimension ", ArrayItems(m_dimension));
}

int CMemoryCopy::Record(void* dst, const void* src, size_t copyLength, const size_t dstStride[4],
                        const size_t srcStride[4], const size_t dimension[4]) {
  QV_TRACE("Record", "Record");
  m_pDst = dst;
  m_pSrc = src;
  m_copyLength = copyLength;
  CopyArray(m_dstStride, dstStride);
  CopyArray(m_srcStride, srcStride);
  CopyArray(m_dimension, dimension);
  return 0;
}

// Distance from the first byte touched to the end of the last run: runs of 16 bytes, 4 of them 32
// apart, give 16 + 3 * 32 = 112. No dimension may be 0, as the subtraction would wrap; Run calls
// this for non-empty copies only. False when the sum overflows.
bool CMemoryCopy::Extent(const size_t stride[4], size_t& bytes) const {
  bytes = m_copyLength;
  for (int k = 0; k < DIMENSIONS; ++k) {
    size_t step = 0;
    if (__builtin_mul_overflow(m_dimension[k] - 1, stride[k], &step) ||
        __builtin_add_overflow(bytes, step, &bytes))
      return false;
  }
  return true;
}

void CMemoryCopy::CopyRuns(char* dst, const char* src) const {
  // Offsets in size_t: a pointer is formed only for a run that is copied.
  const size_t* dim = m_dimension;
  const size_t* ds = m_dstStride;
  const size_t* ss = m_srcStride;
  for (size_t i3 = 0; i3 < dim[3]; ++i3) {
    for (size_t i2 = 0; i2 < dim[2]; ++i2) {
      for (size_t i1 = 0; i1 < dim[1]; ++i1) {
        size_t d = i3 * ds[3] + i2 * ds[2] + i1 * ds[1];
        size_t s = i3 * ss[3] + i2 * ss[2] + i1 * ss[1];
        // A run may overlap its own source, hence memmove. Runs go in order with i0 fastest, so a
        // later run reads what earlier ones wrote there.
        for (size_t i0 = 0; i0 < dim[0]; ++i0, d += ds[0], s += ss[0])
          std::memmove(dst + d, src + s, m_copyLength);
      }
    }
  }
}

int CMemoryCopy::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  void* dst = QVBufMap_Get(context, m_pDst);
  const void* src = QVBufMap_Get(context, m_pSrc);
  QV_LOG(QV_LEVEL_INFO, nullptr,
         "CMemoryCopy:             \n"
         "             \t pDst        (%p, %p)             \n"
         "             \t pSrc        (%p, %p)             \n"
         "             \t copyLength  (%zu)                \n"
         "             \t dstStride   (%zu, %zu, %zu, %zu) \n"
         "             \t srcStride   (%zu, %zu, %zu, %zu) \n"
         "             \t dimension   (%zu, %zu, %zu, %zu) \n",
         m_pDst, dst, m_pSrc, src, m_copyLength, m_dstStride[0], m_dstStride[1], m_dstStride[2],
         m_dstStride[3], m_srcStride[0], m_srcStride[1], m_srcStride[2], m_srcStride[3],
         m_dimension[0], m_dimension[1], m_dimension[2], m_dimension[3]);
  // A pointer without a translation skips the copy with a warning, and the run still counts as
  // successful.
  if (!dst || !src) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "CMemoryCopy: pDst(%p) or pSrc(%p) is null", dst, src);
    return 0;
  }

  // With nothing to move, the range checks and the copy are both skipped.
  bool empty = m_copyLength == 0;
  for (size_t d : m_dimension) empty = empty || d == 0;
  if (!empty) {
    // Every byte touched must lie inside the range that translated each pointer.
    size_t dstBytes = 0, srcBytes = 0;
    if (!Extent(m_dstStride, dstBytes) || !Extent(m_srcStride, srcBytes)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "CMemoryCopy: copy extent overflows");
      return QV_STATUS_UNTRANSLATED_PTR;
    }
    if (!QVBufMap_Get(context, m_pDst, dstBytes) || !QVBufMap_Get(context, m_pSrc, srcBytes)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr,
             "CMemoryCopy: pDst(%p, %zu bytes) or pSrc(%p, %zu bytes) is out of range", m_pDst,
             dstBytes, m_pSrc, srcBytes);
      return QV_STATUS_UNTRANSLATED_PTR;
    }
    // Zero strides keep the extents small while the bytes moved multiply:
    // the copy moves at most MAX_REWRITES times the destination range.
    size_t moved = m_copyLength;
    // No factor is 0 here, so once the product is set to SIZE_MAX it stays there. With zero
    // strides, 1000 runs of 4 bytes have an extent of 4 but move 4000.
    for (size_t d : m_dimension)
      if (__builtin_mul_overflow(moved, d, &moved)) moved = SIZE_MAX;
    // Division rounded up, without the overflow that adding first could cause: if MAX_REWRITES
    // were 8, 17 bytes moved would need a destination range of 3.
    if (moved == SIZE_MAX || !QVBufMap_Get(context, m_pDst, (moved - 1) / MAX_REWRITES + 1)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr,
             "CMemoryCopy: %zu bytes moved exceed %zu times the range of pDst(%p)", moved,
             MAX_REWRITES, m_pDst);
      return QV_STATUS_UNTRANSLATED_PTR;
    }
  }

  using Clock = std::chrono::steady_clock;
  bool timed = CConfig::GetInstance().m_bProfileCL;
  Clock::time_point start = timed ? Clock::now() : Clock::time_point();
  if (!empty) CopyRuns(static_cast<char*>(dst), static_cast<const char*>(src));
  // Both readings of the switch must be on: if profiling came on during the copy, start holds no
  // real time.
  if (timed && CConfig::GetInstance().m_bProfileCL) {
    double ns = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    // The job takes milliseconds: 1500000 ns becomes 1.5.
    CThreadJobQ::GetInstance().EnqueueJob(
        new CProfileDataJob("MemoryCopy", static_cast<float>(ns / 1e9 * 1000.0)));
  }
  return 0;
}

}  // namespace QV
