// Records and replays clCreateBuffer. A buffer without bound host memory
// (working memory) is imported from a client dma-buf descriptor when the
// replay context has descriptor callbacks.
#ifndef VORN_CL_CLCREATEBUFFER_H
#define VORN_CL_CLCREATEBUFFER_H

#include "cl/CLCommand.h"

namespace QV {

// Enters a memory object created while recording in the global recording
// context's memory map (key and value the recorded handle, type 0, count 1).
void CLRecordMemObject(cl_mem memory);

class CCLCreateBuffer : public CCLCommandT<CCLCreateBuffer> {
 public:
  CCLCreateBuffer() = default;
  CCLCreateBuffer(const CCLCreateBuffer& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_mem result);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: context, flags, size, host pointer, buffer.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Value(self.m_flags);
    a.Value(self.m_size);
    a.Handle(self.m_ptr);
    a.Handle(self.m_clMem);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // Imports a client descriptor for the buffer; the descriptor goes back to
  // the client whatever happened.
  int RunDescriptor(CCLRun& run, cl_context context);
  void ImportDescriptor(CCLRun& run, const CFunc4Fd& callbacks, cl_context context, int fd);

  cl_context m_context = nullptr;
  uint64_t m_flags = 0;
  uint64_t m_size = 0;
  void* m_ptr = nullptr;
  cl_mem m_clMem = nullptr;
};

}  // namespace QV

#endif
