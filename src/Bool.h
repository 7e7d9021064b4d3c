// Shared boolean used as a program condition, and the command that sets it.
#ifndef VORN_BOOL_H
#define VORN_BOOL_H

#include "Object.h"

namespace QV {

class CBool : public CObject {
 public:
  explicit CBool(bool value = false) : m_bValue(value) {}

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  void Load(CStream& stream, CMemberLink* link) override;
  void Save(CStream& stream) override;
  int GetDiskUsed() const override;
  void Log(CJsonLog& log) const override;

  bool Get() const { return m_bValue; }
  void Set(bool value) { m_bValue = value; }

  // Payload: the value.
  template <class Self, class A>
  static void Fields(Self& self, A& a) { a.Bool(self.m_bValue); }

  static const CRTTI ms_kRTTI;
  static void RegisterFactory();
  static CObject* Factory(CStream& stream);

 private:
  bool m_bValue;
};

class CUpdateBool : public CCommand {
 public:
  CUpdateBool() = default;
  CUpdateBool(CBool* target, bool value) : m_pkBool(target), m_bSetValue(value) {}
  CUpdateBool(const CUpdateBool& other)
      : CCommand(other), m_pkBool(other.m_pkBool), m_bSetValue(other.m_bSetValue) {}

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  CObject* CopyConstructTo() const override { return new CUpdateBool(*this); }
  void Load(CStream& stream, CMemberLink* link) override;
  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;
  void Save(CStream& stream) override;
  int GetMemoryUsed() const override { return CCommand::GetMemoryUsed() + 16; }
  int GetDiskUsed() const override;
  void Log(CJsonLog& log) const override;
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

  static const CRTTI ms_kRTTI;
  static void RegisterFactory();
  static CObject* Factory(CStream& stream);

 private:
  CPointer<CBool> m_pkBool;
  bool m_bSetValue = false;
};

}  // namespace QV

#endif
