#include "ContextTls.h"

#include <pthread.h>

#include "CBoundary.h"
#include "Config.h"
#include "Log.h"
#include "UnrecordedCall.h"
#include "vorn/QVCore.h"

namespace QV {

void DeleteThreadContext(void* context) {
  CContextTls::ms_pkThreadContext = nullptr;
  delete static_cast<CContextTls*>(context);
}

namespace {
pthread_key_t gs_key;
pthread_once_t gs_once = PTHREAD_ONCE_INIT;

void CreateKey() { pthread_key_create(&gs_key, DeleteThreadContext); }
}  // namespace

namespace {
// One past the last occupied slot: every AttachCommand raises it.
int OccupiedEnd(const CProgram* program) {
  for (int i = program->GetCommandCount(); i > 0; --i)
    if (program->GetCommand(i - 1)) return i;
  return 0;
}
}  // namespace

void CProgramStack::Push(CProgram* program) {
  m_kPrograms.push_back(CEntry{CPointer<CProgram>(program), OccupiedEnd(program), false});
}

void CProgramStack::Pop() {
  if (m_kPrograms.empty()) return;
  CEntry& top = m_kPrograms.back();
  const bool gained = top.m_bAboveGained || OccupiedEnd(top.m_kProgram.Get()) > top.m_iEndAtPush;
  if (!gained)
    QV_LOG(QV_LEVEL_ERROR2, nullptr,
           "no OpenCL call was recorded into program(%p) while it was pushed: Vorn may be linked after "
           "the platform's OpenCL library",
           static_cast<void*>(top.m_kProgram.Get()));
  CPointer<CProgram> popped = std::move(top.m_kProgram);
  m_kPrograms.pop_back();
  if (gained && !m_kPrograms.empty()) m_kPrograms.back().m_bAboveGained = true;
  // One that holds an unrecorded call says so.
  if (popped) LogFirstUnrecordedCall(popped);
}

CContextTls* CContextTls::Create() noexcept {
  pthread_once(&gs_once, CreateKey);
  auto* context = static_cast<CContextTls*>(pthread_getspecific(gs_key));
  if (!context) {
    // Out of memory the thread stays without a context, and its calls are
    // forwarded but not recorded; a later call tries again.
    context = Guarded("CContextTls::GetInstance", static_cast<CContextTls*>(nullptr),
                      static_cast<CContextTls*>(nullptr), [] { return new CContextTls; });
    if (!context) return nullptr;
    if (pthread_setspecific(gs_key, context) != 0) {
      delete context;
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s': out of memory", "CContextTls::GetInstance");
      return nullptr;
    }
  }
  ms_pkThreadContext = context;
  return context;
}

}  // namespace QV

extern "C" {

VORN_API int QVProgramStack_Push(QV::CProgram* object) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&]() -> int {
    if (!QV::CConfig::GetInstance().m_bRecordEnable) return 0;
    QV::CProgram* program = QV::Identify<QV::CProgram>(object);
    if (!program) return QV::InvalidParameter();
    QV::CContextTls* context = QV::CContextTls::GetInstance();
    if (!context) return QV_STATUS_INVALID_ARGUMENT;  // out of memory, logged
    context->m_kProgramStack.Push(program);
    return 0;
  });
}

VORN_API void QVProgramStack_Pop(void) {
  QV::GuardedVoid(__func__, [] {
    if (!QV::CConfig::GetInstance().m_bRecordEnable) return;
    if (QV::CContextTls* context = QV::CContextTls::GetInstance()) context->m_kProgramStack.Pop();
  });
}

VORN_API QV::CProgram* QVProgramStack_GetTop(void) {
  return QV::Guarded(__func__, static_cast<QV::CProgram*>(nullptr), static_cast<QV::CProgram*>(nullptr),
                     []() -> QV::CProgram* {
                       QV::CContextTls* context = QV::CContextTls::GetInstance();
                       return context ? context->m_kProgramStack.GetTop() : nullptr;
                     });
}

}  // extern "C"
