// Program: ordered child commands (slots may be holes), a stage mask and an
// optional boolean condition.
#ifndef VORN_PROGRAM_H
#define VORN_PROGRAM_H

#include <vector>

#include "Bool.h"
#include "Object.h"
#include "ObjectT.h"

namespace QV {

const char* ProgramTypeName(QVProgramType type);

class CProgram : public CObjectT<CProgram, CCommand> {
 public:
  explicit CProgram(QVProgramType mask = QV_PROGRAM_ANY) : m_eType(mask) {}
  CProgram(const CProgram& other);
  ~CProgram() override;

  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;
  int GetMemoryUsed() const override;
  CObject* GetObjectByNameRTTI(const char* name, const CRTTI* rtti, bool bDerived) override;
  void GetAllObjectsByNameRTTI(std::vector<CObject*>& out, const char* name, const CRTTI* rtti,
                               bool bDerived) override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  int AttachCommand(CCommand* command);
  int DetachCommand(CCommand* command);
  CPointer<CCommand> DetachCommandAt(int index);
  CPointer<CCommand> SetCommand(int index, CCommand* command);
  CPointer<CCommand> GetCommand(int index) const;
  int GetCommandIndex(CCommand* command) const;
  int GetCommandCount() const { return static_cast<int>(m_kCommands.size()); }
  void ClearCommands();
  int PickCommandFrom(CProgram* other, const char* name, const CRTTI* rtti, bool bDerived);

  void SetBooleanCondition(CBool* condition, bool expected) {
    m_pkCondition = condition;
    m_bCondition = expected;
  }
  void ResetUpdateBoolean() {
    if (m_pkCondition) m_pkCondition->Set(false);
  }
  bool IsRunnable() const { return !m_pkCondition || m_pkCondition->Get() == m_bCondition; }
  CBool* GetCondition() const { return m_pkCondition; }
  bool GetExpected() const { return m_bCondition; }

  QVProgramType GetType() const { return m_eType; }
  void SetType(QVProgramType type) { m_eType = type; }

  // Whether holding `command` would make this program its own descendant.
  bool WouldContainItself(const CCommand* command) const;
  // Whether this program's subtree holds `program`.
  bool Contains(const CProgram* program) const;
  // This program's own memory, without its children.
  int GetOwnMemoryUsed() const;

  // Payload: stage mask, the slots (a hole as reference 0), the expected
  // value and the condition.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Enum(self.m_eType);
    a.List(self.m_kCommands, 8, [&a](auto& slot) { a.ObjectRef(slot); });
    a.Bool(self.m_bCondition);
    a.ObjectRef(self.m_pkCondition);
  }
  // Its keys: the stage mask by name and the slots as objects; the
  // condition is not in the dump.
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Tree";

 private:
  QVProgramType m_eType;
  std::vector<CPointer<CCommand>> m_kCommands;
  bool m_bCondition = false;
  CPointer<CBool> m_pkCondition;
};

// Calls visit(object) for root and for every distinct object in its program
// tree once, in pre-order (a program, then its children in slot order; a
// child shared by several programs where it is first reached), and stops at
// the first call that returns true. Returns that object, null when none
// did. The visitor must not change the tree.
CObject* VisitTreeOnce(CObject* root, bool (*visit)(CObject* object, void* state), void* state);
template <class Visit>
CObject* VisitTreeOnce(CObject* root, Visit visit) {
  return VisitTreeOnce(
      root, [](CObject* object, void* state) -> bool { return (*static_cast<Visit*>(state))(object); },
      &visit);
}

}  // namespace QV

#endif
