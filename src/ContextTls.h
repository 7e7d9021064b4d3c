// Per-thread context: the program stack and its recording switch.
#ifndef VORN_CONTEXTTLS_H
#define VORN_CONTEXTTLS_H

#include <deque>

#include "Object.h"
#include "Program.h"
#include "TlsModel.h"

namespace QV {

class CProgramStack {
 public:
  void Push(CProgram* program);
  // Pops the top program. One that gained no command while it was pushed,
  // neither itself nor through a program pushed above it, logs a level 2
  // line: no call reached the recording. One that holds an unrecorded
  // call says so.
  void Pop();
  CProgram* GetTop() const {
    return (m_kPrograms.empty() || !m_bStackEnabled) ? nullptr : m_kPrograms.back().m_kProgram.Get();
  }
  // The top-most pushed program for which pred(program) holds, or null.
  template <class F>
  CProgram* Find(F&& pred) const {
    for (auto it = m_kPrograms.rbegin(); it != m_kPrograms.rend(); ++it)
      if (pred(it->m_kProgram.Get())) return it->m_kProgram.Get();
    return nullptr;
  }
  void Disable() { m_bStackEnabled = false; }
  void Enable() { m_bStackEnabled = true; }
  bool IsEnabled() const { return m_bStackEnabled; }
  void SetEnabled(bool on) { m_bStackEnabled = on; }
  void Clear() { m_kPrograms.clear(); }

 private:
  struct CEntry {
    CPointer<CProgram> m_kProgram;  // first: GetTop reads it at offset 0
    int m_iEndAtPush;               // the program's occupied slots when pushed
    bool m_bAboveGained;            // a program pushed above it gained a command
  };
  std::deque<CEntry> m_kPrograms;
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
