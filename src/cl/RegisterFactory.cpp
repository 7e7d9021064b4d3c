// Start-up of the object model: the factory registry and every streamable
// class; the descriptors of the command classes of the call table.
#include "Bool.h"
#include "DummyCommand.h"
#include "DynamicData.h"
#include "MemoryCopy.h"
#include "Object.h"
#include "Program.h"
#include "StaticData.h"
#include "Tensors.h"
#include "UnrecordedCall.h"
#include "cl/CommandClasses.h"

namespace QV {

#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_ATTACH_ONLY(call) const CRTTI CCL##call::ms_kRTTI("CCL" #call, &CCLCommand::ms_kRTTI);
#define VORN_CL_RECORD(call, required) VORN_CL_ATTACH_ONLY(call)
#define VORN_CL_RECORD_CHECKED(call, required, argument, check) VORN_CL_ATTACH_ONLY(call)
#include "cl/calls.def"
#undef VORN_CL_RECORD
#undef VORN_CL_RECORD_CHECKED
#undef VORN_CL_ATTACH_ONLY

namespace {

struct CObjectModel {
  CObjectModel() { CObject::Initialize(); }
  ~CObjectModel() { CObject::Terminate(); }
};

// Registers the streamable classes. The registry is a map by class name:
// the order does not matter.
struct CRegisterFactory {
  CRegisterFactory() {
    // The command classes of the call table.
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_RECORD(call, required) CCL##call::RegisterFactory();
#define VORN_CL_RECORD_CHECKED(call, required, argument, check) CCL##call::RegisterFactory();
#define VORN_CL_ATTACH_ONLY(call) CCL##call::RegisterFactory();
#include "cl/calls.def"
#undef VORN_CL_RECORD
#undef VORN_CL_RECORD_CHECKED
#undef VORN_CL_ATTACH_ONLY
    CProgram::RegisterFactory();
    CMemoryCopy::RegisterFactory();
    CStaticData::RegisterFactory();
    CDynamicData::RegisterFactory();
    CInputTensors::RegisterFactory();
    COutputTensors::RegisterFactory();
    CUpdateBool::RegisterFactory();
    CDummyCommand::RegisterFactory();
    CBool::RegisterFactory();
    CUnrecordedCall::RegisterFactory();
  }
};

CObjectModel gs_kObjectModel;
CRegisterFactory gs_kRegisterFactory;

}  // namespace

}  // namespace QV
