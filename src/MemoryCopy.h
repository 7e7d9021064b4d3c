// Strided host copy of up to four dimensions between two recorded host
// buffers, translated through the replay context's buffer map at each run.
#ifndef VORN_MEMORYCOPY_H
#define VORN_MEMORYCOPY_H

#include <cstddef>

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CMemoryCopy : public CObjectT<CMemoryCopy, CCommand> {
 public:
  static constexpr int DIMENSIONS = 4;
  // Most bytes a copy may move per byte of the range that holds pDst (from
  // pDst to its end): overlapping runs rewrite places, but not this often.
  static constexpr size_t MAX_REWRITES = 16;

  CMemoryCopy() = default;
  CMemoryCopy(const CMemoryCopy& other) = default;

  int GetMemoryUsed() const override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  // Reads four values from each array (a null array reads as zeros).
  int Record(void* dst, const void* src, size_t copyLength, const size_t dstStride[4],
             const size_t srcStride[4], const size_t dimension[4]);

  void* GetDst() const { return m_pDst; }
  const void* GetSrc() const { return m_pSrc; }
  size_t GetCopyLength() const { return m_copyLength; }
  const size_t* GetDstStride() const { return m_dstStride; }
  const size_t* GetSrcStride() const { return m_srcStride; }
  const size_t* GetDimension() const { return m_dimension; }

  // Payload: destination, source, run length, then the destination
  // strides, source strides and extents, each value a uint64.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_pDst);
    a.Handle(self.m_pSrc);
    a.Size(self.m_copyLength);
    for (auto& v : self.m_dstStride) a.Size(v);
    for (auto& v : self.m_srcStride) a.Size(v);
    for (auto& v : self.m_dimension) a.Size(v);
  }
  // Its keys: the length as unsigned, the arrays as lists.
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // Bytes from the base to the end of the furthest run on one side; false on
  // overflow. Only meaningful when no extent and not the length is zero.
  bool Extent(const size_t stride[4], size_t& bytes) const;
  void CopyRuns(char* dst, const char* src) const;

  void* m_pDst = nullptr;
  const void* m_pSrc = nullptr;
  size_t m_copyLength = 0;
  size_t m_dstStride[4] = {0, 0, 0, 0};
  size_t m_srcStride[4] = {0, 0, 0, 0};
  size_t m_dimension[4] = {0, 0, 0, 0};
};

}  // namespace QV

#endif
