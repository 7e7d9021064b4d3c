// One client input or output buffer: its recorded identity and the host
// pointer or descriptor bound to it for a replay.
#ifndef VORN_DYNAMICDATA_H
#define VORN_DYNAMICDATA_H

#include <cstddef>
#include <cstdint>

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CDynamicData : public CObjectT<CDynamicData, CCommand> {
 public:
  CDynamicData() = default;
  CDynamicData(const CDynamicData& other) = default;

  int GetMemoryUsed() const override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  virtual int Record(int id, const void* ptr, size_t size, const int* fd_ptr);
  virtual void SetHostPtr(void* ptr) { m_pHostPtr = ptr; }
  virtual void SetFd(int fd, bool bProtected) {
    m_iFd = fd;
    m_bProtected = bProtected;
  }

  int GetID() const { return m_id; }
  size_t GetSize() const { return m_size; }
  const void* GetPtr() const { return m_ptr; }
  const int* GetFdPtr() const { return m_fd_ptr; }
  void* GetHostPtr() const { return m_pHostPtr; }
  int GetFd() const { return m_iFd; }
  bool IsProtected() const { return m_bProtected; }

  // Payload: id, pointer, descriptor address, size; the binding is not saved.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Value(self.m_id, "m_id");
    a.Handle(self.m_ptr, "m_ptr");
    a.Handle(self.m_fd_ptr, "m_fd_ptr");
    a.Size(self.m_size, "m_size");
  }

  // The value of the resource-map entry under the recorded descriptor
  // address: the bound descriptor itself, so that it outlives this command.
  static void* DescriptorEntry(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }
  static int EntryDescriptor(const void* value) { return static_cast<int>(reinterpret_cast<intptr_t>(value)); }

  static const CRTTI ms_kRTTI;

 private:
  int32_t m_id = 0;
  size_t m_size = 0;
  const void* m_ptr = nullptr;
  const int* m_fd_ptr = nullptr;
  void* m_pHostPtr = nullptr;
  int m_iFd = -1;
  bool m_bProtected = false;
};

}  // namespace QV

#endif
