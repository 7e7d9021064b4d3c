// Bytes captured at record time; at replay they stand for the recorded range.
#ifndef VORN_STATICDATA_H
#define VORN_STATICDATA_H

#include <vector>

#include "Object.h"

namespace QV {

class CStaticData : public CCommand {
 public:
  CStaticData() = default;
  // A copy carries the name and the recorded range, not the bytes.
  CStaticData(const CStaticData& other)
      : CCommand(other), m_ptr(other.m_ptr), m_size(other.m_size) {}

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  CObject* CopyConstructTo() const override { return new CStaticData(*this); }
  void Load(CStream& stream, CMemberLink* link) override;
  void Save(CStream& stream) override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void Log(CJsonLog& log) const override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  // Copies the size bytes at ptr now (nothing from a null ptr).
  int Record(const void* ptr, size_t size);
  // Resizes the held bytes (new bytes zero); the recorded range is kept.
  int Allocate(size_t size);
  char* GetData() { return m_kBuffer.empty() ? nullptr : m_kBuffer.data(); }
  const char* GetData() const { return m_kBuffer.empty() ? nullptr : m_kBuffer.data(); }
  size_t GetDataSize() const { return m_kBuffer.size(); }
  const void* GetPtr() const { return m_ptr; }
  size_t GetSize() const { return m_size; }

  static const CRTTI ms_kRTTI;
  static void RegisterFactory();
  static CObject* Factory(CStream& stream);

 private:
  const void* m_ptr = nullptr;
  size_t m_size = 0;
  std::vector<char> m_kBuffer;
};

}  // namespace QV

#endif
