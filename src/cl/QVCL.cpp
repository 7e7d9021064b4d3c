// OpenCL attach C API: records OpenCL calls into a program by hand, looks up
// the recorded context and queue, and turns source programs into binaries.
#include <vector>

#include "CBoundary.h"
#include "Log.h"
#include "Program.h"
#include "cl/AttachParams.h"
#include "cl/CommandClasses.h"
#include "vorn/QVCL.h"

using namespace QV;

namespace {

// The shape of every attach function: log its name, record the arguments
// into a new command of class C, attach it (the program keeps the only
// reference). An argument that fails its row's check (`fits` false, a
// launch's work dimension outside 1 to 3) or counts the caller gives that
// ask for more memory than there is: then nothing is attached and
// QV_STATUS_INVALID_ARGUMENT is returned.
template <class C, class... A>
int AttachCL(const char* function, bool fits, const char* argument, QVProgram* object, A... args) {
  static_assert(kRecordTakes<C, A...>, "the attach function's parameters differ from Record's");
  return GuardedEntry("Attach", function, [&]() -> int {
    CProgram* program = Identify<CProgram>(object);
    if (!program) return QV_STATUS_INVALID_ARGUMENT;
    if (!fits) return InvalidArgument(function, argument);
    CPointer<C> command(new C);
    command->Record(args...);
    return program->AttachCommand(command);
  });
}

// Puts `binary` into the slot of `source` in its parent; false when the
// source is no longer attached, with the message of what was missing.
bool ReplaceInParent(CCLCreateProgramWithSource* source, CCLCreateProgramWithBinary* binary, int i) {
  CProgram* parent = source->GetAttachedProgram();
  if (!parent) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Program of CLCreateProgramWithSource (No. %d) is not found", i);
    return false;
  }
  int index = parent->GetCommandIndex(source);
  if (index < 0) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr,
           "Index of CLCreateProgramWithSource (No. %d) in program is not found", i);
    return false;
  }
  parent->SetCommand(index, binary);  // the returned source reference is dropped here
  return true;
}

// Replaces every source program of the tree by its built binaries.
int ReplaceWithBinaries(QVProgram* object) {
  QV_TRACE("Api", "QVProgram_ReplaceWithCLCreateProgramWithBinary");
  CProgram* program = Identify<CProgram>(object);
  if (!program) return InvalidParameter();
  std::vector<CObject*> found;
  program->GetAllObjectsByNameRTTI(found, nullptr, &CCLCreateProgramWithSource::ms_kRTTI, false);
  // Held so that a source command outlives its replacement in the tree.
  std::vector<CPointer<CCLCreateProgramWithSource>> sources;
  for (CObject* object : found) sources.emplace_back(static_cast<CCLCreateProgramWithSource*>(object));
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CLCreateProgramWithSource node count(%d)",
         static_cast<int>(sources.size()));
  if (sources.empty()) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CLCreateProgramWithSource is not found");
    return QV_STATUS_NOTHING_FOUND;
  }
  for (size_t n = 0; n < sources.size(); ++n) {
    const int i = static_cast<int>(n);
    CPointer<CCLCreateProgramWithBinary> binary(new CCLCreateProgramWithBinary);
    int status = sources[n]->UpdateCLCreateProgramWithBinary(binary);
    if (status != QV_STATUS_OK) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "Update CLCreateProgramWithBinary (No. %d) is fail(%d)", i,
             status);
      continue;
    }
    ReplaceInParent(sources[n], binary, i);
  }
  return QV_STATUS_OK;
}

}  // namespace

// One attach function per command of the call table.
#define VORN_QVCL_EXPAND(...) __VA_ARGS__
#define VORN_QVCL_APPLY(macro, args) macro args
#define VORN_QVCL_DEFINE_ATTACH(Call, fits, argument)                                            \
  extern "C" VORN_API int QVProgram_AttachCL##Call VORN_PARAMS_QVProgram_AttachCL##Call {         \
    return AttachCL<CCL##Call>("QVProgram_AttachCL" #Call, fits, argument,                        \
                               VORN_QVCL_APPLY(VORN_QVCL_EXPAND, VORN_ARGS_QVProgram_AttachCL##Call)); \
  }
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_RECORD(call, required) VORN_QVCL_DEFINE_ATTACH(call, true, "")
#define VORN_CL_RECORD_CHECKED(call, required, argument, check) \
  VORN_QVCL_DEFINE_ATTACH(call, check(argument), #argument)
#define VORN_CL_ATTACH_ONLY(call) VORN_QVCL_DEFINE_ATTACH(call, true, "")
#include "cl/calls.def"
#undef VORN_CL_RECORD
#undef VORN_CL_RECORD_CHECKED
#undef VORN_CL_ATTACH_ONLY
#undef VORN_QVCL_DEFINE_ATTACH

extern "C" {

VORN_API cl_context QVProgram_GetCLContext(QVProgram* program) {
  return Guarded(__func__, cl_context{}, [&]() -> cl_context {
    CCLCreateContext* command = FindFirst<CCLCreateContext>(Identify<CProgram>(program));
    return command ? command->GetContext() : nullptr;
  });
}

VORN_API cl_command_queue QVProgram_GetCLCommandQueue(QVProgram* program) {
  return Guarded(__func__, cl_command_queue{}, [&]() -> cl_command_queue {
    CCLCreateCommandQueue* command = FindFirst<CCLCreateCommandQueue>(Identify<CProgram>(program));
    return command ? command->GetCommandQueue() : nullptr;
  });
}

VORN_API int QVProgram_ReplaceWithCLCreateProgramWithBinary(QVProgram* object) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] { return ReplaceWithBinaries(object); });
}

}  // extern "C"
