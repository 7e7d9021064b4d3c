// Records and replays clSetKernelArg. A value that starts with the handle of
// a memory object known to the global context is recorded as that memory
// object and replayed with its live counterpart; any other value as its bytes.
#ifndef VORN_CL_CLSETKERNELARG_H
#define VORN_CL_CLSETKERNELARG_H

#include "InlineVector.h"
#include "cl/CLCommand.h"

namespace QV {

class CCLSetKernelArg : public CCLCommandT<CCLSetKernelArg> {
 public:
  // The value bytes: values of up to 32 bytes are held inside the command.
  using Bytes = CInlineVector<uint8_t, 32>;

  CCLSetKernelArg() = default;
  CCLSetKernelArg(const CCLSetKernelArg& other) : CCLCommandT(other) {}

  int Record(cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void* arg_value);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;
  // Also fails the load when value bytes are present but differ in number
  // from the size, which the driver would read past.
  void Load(CStream& stream, CMemberLink* link) override;

  cl_kernel GetKernel() const { return m_kernel; }
  cl_uint GetIndex() const { return m_index; }
  uint64_t GetSize() const { return m_size; }
  const Bytes& GetBuffer() const { return m_kBuffer; }
  cl_mem GetMemObject() const { return m_clMem; }
  cl_mem GetReplayMemObject() const { return m_replayClMem; }

  // Payload: kernel, index, size, value bytes, memory object.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_kernel);
    a.Value(self.m_index);
    a.Value(self.m_size);
    a.Vector(self.m_kBuffer);
    a.Handle(self.m_clMem);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;
  // Every device takes argument values of this many bytes; larger ones are
  // checked against the devices of the kernel's context at replay.
  static constexpr uint64_t kLeastParameterSize = 256;

 private:
  const void* ByteCopy() const { return m_kBuffer.empty() ? nullptr : m_kBuffer.data(); }

  cl_kernel m_kernel = nullptr;
  cl_uint m_index = 0;
  uint64_t m_size = 0;
  Bytes m_kBuffer;
  cl_mem m_clMem = nullptr;
  cl_mem m_replayClMem = nullptr;  // live memory object of the last Run; not saved
};

}  // namespace QV

#endif
