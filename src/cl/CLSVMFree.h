// Records and replays clSVMFree; frees the translated allocation and drops
// its buffer-map range (and the replay context's ownership of it).
#ifndef VORN_CL_CLSVMFREE_H
#define VORN_CL_CLSVMFREE_H

#include "cl/CLCommand.h"

namespace QV {

class CCLSVMFree : public CCLCommandT<CCLSVMFree> {
 public:
  CCLSVMFree() = default;
  CCLSVMFree(const CCLSVMFree& other) : CCLCommandT(other) {}

  int Record(cl_context context, void* svm_pointer);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: context, pointer.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Handle(self.m_ptr);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  void* m_ptr = nullptr;
};

}  // namespace QV

#endif
