// Records and replays clCreateProgramWithSource; turns a recorded source
// program into a binary command.
#ifndef VORN_CL_CLCREATEPROGRAMWITHSOURCE_H
#define VORN_CL_CLCREATEPROGRAMWITHSOURCE_H

#include <string>
#include <vector>

#include "Utils.h"
#include "cl/CLCommand.h"

namespace QV {

class CCLCreateProgramWithBinary;

class CCLCreateProgramWithSource : public CCLCommandT<CCLCreateProgramWithSource>, public CProgramSources {
 public:
  CCLCreateProgramWithSource() = default;
  CCLCreateProgramWithSource(const CCLCreateProgramWithSource& other) : CCLCommandT(other), CProgramSources() {}

  int Record(cl_context context, cl_uint count, const char** strings, const size_t* lengths, cl_program program);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Fills `target` with the recorded context and program, the program's
  // devices and the binaries the driver compiled for them; the recorded
  // program must still be live. QV_STATUS_OK, or
  // QV_STATUS_PROGRAM_INFO_FAILED (target unchanged).
  int UpdateCLCreateProgramWithBinary(CCLCreateProgramWithBinary* target);

  // The interface base is no field of the class.
  int GetMemoryUsed() const override {
    return CCLCommandT::GetMemoryUsed() - static_cast<int>(sizeof(CProgramSources));
  }

  cl_context GetContext() const { return m_context; }
  cl_program GetCLProgram() const { return m_program; }
  const void* GetRecordedProgram() const override { return m_program; }
  const std::vector<std::string>& GetSources() const override { return m_kSources; }

  // Payload: context, first source address, sources, program.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Handle(self.m_string);
    a.Strings(self.m_kSources);
    a.Handle(self.m_program);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  const char* m_string = nullptr;
  std::vector<std::string> m_kSources;
  cl_program m_program = nullptr;
};

}  // namespace QV

#endif
