// Records and replays clImportMemoryARM: host memory, or at replay the dma-buf
// descriptor the client bound to the recorded descriptor variable.
#ifndef VORN_CL_CLIMPORTMEMORY_H
#define VORN_CL_CLIMPORTMEMORY_H

#include <type_traits>

#include "cl/ArmExtensions.h"
#include "cl/CLCommand.h"

namespace QV {

class CCLImportMemory : public CCLCommandT<CCLImportMemory> {
 public:
  CCLImportMemory() = default;
  CCLImportMemory(const CCLImportMemory& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties, void* memory,
             size_t size, cl_mem result);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Values up to and including the first key that is 0 or negative; 0 for NULL.
  static size_t GetPropertyCount(const cl_import_properties_arm* properties);
  // Whether the pair (CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM) comes
  // before the terminator; false for NULL.
  static bool IsImportDMA(const cl_import_properties_arm* properties);

  // Payload: context, flags, properties, memory, size, memory object.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Value(self.m_flags);
    a.Vector(self.m_kProperties);
    a.Handle(self.m_memory);
    a.Value(self.m_size);
    a.Handle(self.m_clMem);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  static_assert(std::is_same<int64_t, cl_import_properties_arm>::value,
                "stored properties are passed to the call as they are");

  // The dma-buf path: the import of the bound descriptor, or null when none
  // is bound. False after a failed import.
  bool ImportDescriptor(CCLRun& run, cl_context context, cl_mem& mem) const;

  cl_context m_context = nullptr;
  uint64_t m_flags = 0;
  std::vector<int64_t> m_kProperties;
  void* m_memory = nullptr;
  uint64_t m_size = 0;
  cl_mem m_clMem = nullptr;
};

}  // namespace QV

#endif
