// Records and replays clSVMAlloc; the recorded allocation becomes a
// buffer-map range that stands for the new one, which the replay context
// owns (it frees it when it goes, unless a replayed clSVMFree did).
#ifndef VORN_CL_CLSVMALLOC_H
#define VORN_CL_CLSVMALLOC_H

#include "cl/CLCommand.h"

namespace QV {

class CCLSVMAlloc : public CCLCommandT<CCLSVMAlloc> {
 public:
  CCLSVMAlloc() = default;
  CCLSVMAlloc(const CCLSVMAlloc& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment,
             void* result);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: context, flags, size, alignment, pointer.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Value(self.m_flags);
    a.Value(self.m_size);
    a.Value(self.m_alignment);
    a.Handle(self.m_ptr);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  uint64_t m_flags = 0;
  uint64_t m_size = 0;
  uint32_t m_alignment = 0;
  void* m_ptr = nullptr;
};

}  // namespace QV

#endif
