// Shared hold on a tree node's replay context.
#ifndef VORN_API_CONTEXT_REF_H
#define VORN_API_CONTEXT_REF_H

#include <cstddef>
#include <memory>

namespace QV {

class CContextLocal;

// Waits (clFinish) for the work queued on every live queue of context.
void FinishLiveQueues(CContextLocal* context);

// A tree node holds its replay context through one of these, and each run
// that uses the context holds another, so a context removed or released
// during a run lives until that run ends. The last hold waits for the work
// queued on the context's live queues, then deletes the context.
class CContextRef {
 public:
  CContextRef() = default;
  CContextRef(std::nullptr_t) {}  // NOLINT: a tree node without context
  // Takes ownership of context.
  explicit CContextRef(CContextLocal* context);
  CContextRef& operator=(CContextLocal* context) { return *this = CContextRef(context); }

  CContextLocal* Get() const { return m_kHold.get(); }
  operator CContextLocal*() const { return m_kHold.get(); }  // NOLINT: used as the context
  CContextLocal* operator->() const { return m_kHold.get(); }

  // Lets go of this hold without deleting anything (unload: the platform
  // library may already be gone).
  void Abandon();

 private:
  std::shared_ptr<CContextLocal> m_kHold;
};

}  // namespace QV

#endif
