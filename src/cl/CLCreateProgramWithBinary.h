// Records and replays clCreateProgramWithBinary.
#ifndef VORN_CL_CLCREATEPROGRAMWITHBINARY_H
#define VORN_CL_CLCREATEPROGRAMWITHBINARY_H

#include <vector>

#include "cl/CLCommand.h"

namespace QV {

class CCLCreateProgramWithBinary : public CCLCommandT<CCLCreateProgramWithBinary> {
 public:
  using Binary = std::vector<unsigned char>;

  CCLCreateProgramWithBinary() = default;
  CCLCreateProgramWithBinary(const CCLCreateProgramWithBinary& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_uint num_devices, const cl_device_id* device_list, const size_t* lengths,
             const unsigned char** binaries, cl_program program);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  cl_context GetContext() const { return m_context; }
  cl_program GetProgram() const { return m_program; }
  const std::vector<cl_device_id>& GetDeviceList() const { return m_kDeviceList; }
  const std::vector<Binary>& GetBinaries() const { return m_binaries; }

  // Payload: context, devices, binaries (count, then byte count and bytes each), program.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Vector(self.m_kDeviceList);
    a.List(self.m_binaries, 4, [&a](auto& binary) { a.Vector(binary); });
    a.Handle(self.m_program);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  std::vector<cl_device_id> m_kDeviceList;
  std::vector<Binary> m_binaries;
  cl_program m_program = nullptr;
};

}  // namespace QV

#endif
