// Per-thread context: the program stack and its recording switch.
#ifndef VORN_CONTEXTTLS_H
#define VORN_CONTEXTTLS_H

#include <deque>

#include "Object.h"
#include "Program.h"
#include "TlsModel.h"
#include "UnrecordedCall.h"

namespace QV {

class CProgramStack {
 public:
  void Push(CProgram* program) { m_kPrograms.emplace_back(program); }
  // Removes the top program; one that holds an unrecorded call says so.
  void Pop() {
    if (m_kPrograms.empty()) return;
    CPointer<CProgram> popped = std::move(m_kPrograms.back());
    m_kPrograms.pop_back();
    if (popped) LogFirstUnrecordedCall(popped);
  }
  CProgram* GetTop() const {
    return (m_kPrograms.empty() || !m_bStackEnabled) ? nullptr : m_kPrograms.back().Get();
  }
  void Disable() { m_bStackEnabled = false; }
  void Enable() { m_bStackEnabled = true; }
  bool IsEnabled() const { return m_bStackEnabled; }
  void SetEnabled(bool on) { m_bStackEnabled = on; }
  void Clear() { m_kPrograms.clear(); }

 private:
  std::deque<CPointer<CProgram>> m_kPrograms;
  bool m_bStackEnabled = true;
};

// The thread-specific key's destructor: deletes a thread's context at its exit.
void DeleteThreadContext(void* context);

class CContextTls {
 public:
  virtual ~CContextTls() { m_kProgramStack.Clear(); }
  // The calling thread's context, created on first use; null when it cannot
  // be created (out of memory): such a thread has nothing pushed.
  static CContextTls* GetInstance() noexcept {
    CContextTls* context = ms_pkThreadContext;
    return context ? context : Create();
  }

  CProgramStack m_kProgramStack;

 private:
  friend void DeleteThreadContext(void* context);
  [[gnu::cold, gnu::noinline]] static CContextTls* Create() noexcept;

  // The calling thread's context, or null before its first use and after its
  // clean-up (the thread-specific key's destructor deletes it).
  static inline thread_local CContextTls* ms_pkThreadContext VORN_TLS_FAST = nullptr;
};

// Switches the calling thread's program stack off for its scope and restores
// the previous state, so nested guards keep recording off until the outermost
// ends. A thread without a context has nothing to switch off.
class CDisableProgramStack {
 public:
  CDisableProgramStack() noexcept {
    CContextTls* context = CContextTls::GetInstance();
    m_pkStack = context ? &context->m_kProgramStack : nullptr;
    if (!m_pkStack) return;
    m_bWasEnabled = m_pkStack->IsEnabled();
    m_pkStack->Disable();
  }
  ~CDisableProgramStack() {
    if (m_pkStack) m_pkStack->SetEnabled(m_bWasEnabled);
  }
  CDisableProgramStack(const CDisableProgramStack&) = delete;
  CDisableProgramStack& operator=(const CDisableProgramStack&) = delete;

 private:
  CProgramStack* m_pkStack;
  bool m_bWasEnabled = true;
};

}  // namespace QV

#endif
