// Shared boolean used as a program condition, and the command that sets it.
#ifndef VORN_BOOL_H
#define VORN_BOOL_H

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CBool : public CObjectT<CBool, CObject> {
 public:
  explicit CBool(bool value = false) : m_bValue(value) {}

  // A condition is not copied.
  CObject* CopyConstructTo() const override { return nullptr; }

  bool Get() const { return m_bValue; }
  void Set(bool value) { m_bValue = value; }

  // Payload: the value.
  template <class Self, class A>
  static void Fields(Self& self, A& a) { a.Bool(self.m_bValue, "m_bValue"); }

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Other";

 private:
  bool m_bValue;
};

class CUpdateBool : public CObjectT<CUpdateBool, CCommand> {
 public:
  CUpdateBool() = default;
  CUpdateBool(CBool* target, bool value) : m_pkBool(target), m_bSetValue(value) {}
  CUpdateBool(const CUpdateBool& other)
      : CObjectT(other), m_pkBool(other.m_pkBool), m_bSetValue(other.m_bSetValue) {}

  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;
  int GetMemoryUsed() const override { return CCommand::GetMemoryUsed() + 16; }
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  CBool* GetTarget() const { return m_pkBool; }
  bool GetSetValue() const { return m_bSetValue; }

  // Payload: the value to set, the target.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Bool(self.m_bSetValue);
    a.ObjectRef(self.m_pkBool);
  }
  // Neither the value nor the target is in the dump.
  void LogFields(CJsonLog&) const {}

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Other";

 private:
  CPointer<CBool> m_pkBool;
  bool m_bSetValue = false;
};

}  // namespace QV

#endif
