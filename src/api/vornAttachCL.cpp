// The recording functions that capture their call, one per recording row of
// the call table: each checks the program and the row's required arguments
// and check, lets a new command record the call and appends it to the
// program.
#include "CBoundary.h"
#include "Log.h"
#include "Program.h"
#include "cl/AttachParams.h"
#include "cl/CommandClasses.h"
#include "cl/OpenCL.h"
#include "vorn/vornAttachCL.h"

namespace {

// Whether every required argument is given (non-null, non-zero).
template <class... R>
bool Given(R... required) {
  return (static_cast<bool>(required) && ...);
}

// The shape of every recording function: log its name; with a program (of
// class CProgram, identified before use) and the required arguments, a new
// command of class C records the call and goes to the end of program, which
// then holds its only reference. Record's own status is not examined. No
// exception leaves it: out of memory and any other failure give
// QV_STATUS_INVALID_ARGUMENT and leave the program alone.
template <class C, class... A>
int Attach(const char* name, bool required, QVProgram* target, A... args) {
  static_assert(QV::kRecordTakes<C, A...>, "the recording function's parameters differ from Record's");
  return QV::GuardedEntry("Attach", name, [&]() -> int {
    QV::CProgram* program = QV::Identify<QV::CProgram>(target);
    if (!program || !required) return QV::InvalidParameter();
    QV::CPointer<C> command(new C);
    command->Record(args...);
    return program->AttachCommand(command.Get());
  });
}

// Whether a row of the call table is recorded (VORN_CL_CALL, VORN_CL_OWN).
constexpr bool kRecordedRow[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) true,
#define VORN_CL_QUERY(name, kind, ret, params, args) false,
#define VORN_CL_UNRECORDED(name, kind, ret, params, args) false,
#define VORN_CL_STUB(name, kind, ret, params, args) false,
#include "cl/calls.def"
#undef VORN_CL_QUERY
#undef VORN_CL_UNRECORDED
#undef VORN_CL_STUB
};

constexpr int RecordedRows() {
  int count = 0;
  for (bool recorded : kRecordedRow) count += recorded;
  return count;
}

constexpr int kRecordingRows = 0
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_RECORD(call, required) +1
#define VORN_CL_RECORD_CHECKED(call, required, argument, check) +1
#include "cl/calls.def"
#undef VORN_CL_RECORD
#undef VORN_CL_RECORD_CHECKED
    ;
static_assert(kRecordingRows == RecordedRows(), "a recorded row of the call table has no VORN_CL_RECORD");

}  // namespace

#define VORN_ATTACH_EXPAND(...) __VA_ARGS__
#define VORN_ATTACH_APPLY(macro, args) macro args
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_ATTACH_DEFINE(call, required)                                                         \
  static_assert(kRecordedRow[static_cast<int>(QV::ECLCall::cl##call)],                             \
                "VORN_CL_RECORD(" #call ") follows a row that is not recorded");                   \
  extern "C" VORN_API int Vorn_Attachcl##call VORN_PARAMS_Vorn_Attachcl##call {                    \
    return Attach<QV::CCL##call>("Vorn_Attachcl" #call, required,                                  \
                                 VORN_ATTACH_APPLY(VORN_ATTACH_EXPAND, VORN_ARGS_Vorn_Attachcl##call)); \
  }
#define VORN_CL_RECORD(call, required) VORN_ATTACH_DEFINE(call, Given required)
#define VORN_CL_RECORD_CHECKED(call, required, argument, check) \
  VORN_ATTACH_DEFINE(call, Given required && check(argument))
#include "cl/calls.def"
#undef VORN_CL_RECORD
#undef VORN_CL_RECORD_CHECKED
#undef VORN_ATTACH_DEFINE
