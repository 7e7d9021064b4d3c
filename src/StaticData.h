// Bytes captured at record time; at replay they stand for the recorded range.
#ifndef VORN_STATICDATA_H
#define VORN_STATICDATA_H

#include <cstddef>
#include <memory>

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CStaticData : public CObjectT<CStaticData, CCommand> {
 public:
  CStaticData() = default;
  // A copy carries the name and the recorded range, not the bytes.
  CStaticData(const CStaticData& other)
      : CObjectT(other), m_ptr(other.m_ptr), m_size(other.m_size) {}

  int GetMemoryUsed() const override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  // Copies the size bytes at ptr now (nothing from a null ptr).
  int Record(const void* ptr, size_t size);
  // Resizes the held bytes (new bytes zero); the recorded range is kept.
  int Allocate(size_t size);
  char* GetData() { return m_kBuffer.get(); }
  const char* GetData() const { return m_kBuffer.get(); }
  size_t GetDataSize() const { return m_uiBufferSize; }
  const void* GetPtr() const { return m_ptr; }
  size_t GetSize() const { return m_size; }

  // Payload: the recorded range (pointer, size), then the held bytes.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_ptr, "m_ptr");
    a.Size(self.m_size, "m_size");
    a.Block(self.m_kBuffer, self.m_uiBufferSize, "m_kBuffer");
  }

  static const CRTTI ms_kRTTI;

 private:
  const void* m_ptr = nullptr;
  size_t m_size = 0;
  // The bytes: a block of their own, or a slice of a loaded file's block that
  // keeps it alive. Null when empty.
  std::shared_ptr<char> m_kBuffer;
  size_t m_uiBufferSize = 0;
};

}  // namespace QV

#endif
