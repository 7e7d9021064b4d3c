// Root of every streamable object: name, reference count, class descriptor.
#ifndef VORN_OBJECT_H
#define VORN_OBJECT_H

#include <atomic>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Identity.h"
#include "vorn/QVTypes.h"

namespace QV {

class CStream;
class CJsonLog;
class CProgram;
class CContextLocal;
class CMemberLink;

class CRTTI {
 public:
  constexpr CRTTI(const char* name, const CRTTI* parent) : m_szName(name), m_pkParent(parent) {}
  const char* GetName() const { return m_szName; }
  const CRTTI* GetParent() const { return m_pkParent; }

 private:
  const char* m_szName;
  const CRTTI* m_pkParent;
};

using FactoryFunction = class CObject* (*)(CStream&);
using FactoryMap = std::map<std::string, FactoryFunction>;

class CObject {
 public:
  CObject() { QV_KIND_TAG_AT_FIXED_OFFSET(CObject, m_kKind); }
  CObject(const CObject& other) : m_kName(other.m_kName) {}
  CObject& operator=(const CObject&) = delete;

  virtual const CRTTI* GetRTTI() const { return &ms_kRTTI; }
  virtual CObject* CopyConstructTo() const { return nullptr; }
  virtual void Load(CStream& stream, CMemberLink* link);
  virtual void Link(CStream& stream, CMemberLink* link);
  virtual bool RegisterUniqueObject(CStream& stream);
  virtual void Save(CStream& stream);
  virtual int GetMemoryUsed() const;
  virtual int GetDiskUsed() const;
  virtual void DumpLog(CJsonLog& log) const;
  virtual ~CObject() = default;
  virtual CObject* GetObjectByNameRTTI(const char* name, const CRTTI* rtti, bool bDerived);
  virtual void GetAllObjectsByNameRTTI(std::vector<CObject*>& out, const char* name,
                                       const CRTTI* rtti, bool bDerived);
  virtual void Log(CJsonLog& log) const;

  const char* GetRTTIName() const { return GetRTTI()->GetName(); }
  bool IsDerivedFromClass(const CRTTI* rtti) const;
  CObject* DynamicCast(const CRTTI* rtti) { return IsDerivedFromClass(rtti) ? this : nullptr; }
  const CObject* DynamicCast(const CRTTI* rtti) const {
    return IsDerivedFromClass(rtti) ? this : nullptr;
  }
  template <class T>
  T* As() {
    return IsDerivedFromClass(&T::ms_kRTTI) ? static_cast<T*>(this) : nullptr;
  }

  const std::string& GetName() const { return m_kName; }
  void SetName(const char* name) { m_kName = name ? name : ""; }
  void IncrementReferences() { ++m_iReferences; }
  void DecrementReferences();
  int GetReferences() const { return m_iReferences; }

  // The object's own match against a name and class (no subtree).
  bool MatchesNameRTTI(const char* name, const CRTTI* rtti, bool bDerived) const;

  static const CRTTI ms_kRTTI;
  static FactoryMap* ms_pkFactory;
  static void Initialize();
  static void Terminate();
  static CObject* Factory(CStream& stream);
  // Enters a factory under a class name, creating the registry when absent.
  static void RegisterClass(const char* name, FactoryFunction factory);

 private:
  // First, right after the vptr (Identity.h); the count fills the rest of its word.
  CKindTag<EKind::OBJECT> m_kKind;
  std::atomic<int> m_iReferences{0};
  std::string m_kName;
};

// The object behind a C API pointer when it is of class T (a CObject class
// or CStream) or derived from it, else null. The pointer's static type
// proves nothing: a C caller may pass any object the C APIs hand out. The
// kind tag is read first; only an object of the CObject family is then
// asked for its class.
template <class T, class P>
T* Identify(P* object) {
  if (!object) return nullptr;
  if constexpr (std::is_same<T, CStream>::value) {
    return ReadKind(object) == EKind::STREAM ? reinterpret_cast<CStream*>(object) : nullptr;
  } else {
    if (ReadKind(object) != EKind::OBJECT) return nullptr;
    CObject* base = reinterpret_cast<CObject*>(object);
    if (base->GetRTTI() == &T::ms_kRTTI || base->IsDerivedFromClass(&T::ms_kRTTI)) return static_cast<T*>(base);
    return nullptr;
  }
}

// Holds one reference of a CObject.
template <class T>
class CPointer {
 public:
  CPointer() = default;
  CPointer(T* p) : m_p(p) {  // NOLINT: implicit by design
    if (m_p) m_p->IncrementReferences();
  }
  CPointer(const CPointer& o) : CPointer(o.m_p) {}
  CPointer(CPointer&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ~CPointer() {
    if (m_p) m_p->DecrementReferences();
  }
  CPointer& operator=(T* p) {
    if (p == m_p) return *this;
    if (p) p->IncrementReferences();
    T* old = m_p;
    m_p = p;
    if (old) old->DecrementReferences();
    return *this;
  }
  CPointer& operator=(const CPointer& o) { return *this = o.m_p; }
  CPointer& operator=(CPointer&& o) noexcept {
    if (this != &o) {
      T* old = m_p;
      m_p = o.m_p;
      o.m_p = nullptr;
      if (old) old->DecrementReferences();
    }
    return *this;
  }
  operator T*() const { return m_p; }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }

 private:
  T* m_p = nullptr;
};

// Base of everything a program can hold and run.
class CCommand : public CObject {
 public:
  CCommand() = default;
  CCommand(const CCommand& other) : CObject(other) {}

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  CObject* CopyConstructTo() const override { return nullptr; }
  int GetMemoryUsed() const override { return CObject::GetMemoryUsed() + 8; }

  virtual int Run();
  virtual int Run(QVProgramType stage, CContextLocal* context) = 0;

  CProgram* GetAttachedProgram() const { return m_pkAttachedProgram; }
  void SetAttachedProgram(CProgram* program) { m_pkAttachedProgram = program; }

  static const CRTTI ms_kRTTI;
  static CObject* Factory(CStream&) { return nullptr; }

 private:
  CProgram* m_pkAttachedProgram = nullptr;
};

// The first object of exactly class T in root's tree, in search order
// (the root, then its children depth-first); null when there is none.
template <class T>
T* FindFirst(CObject* root) {
  return root ? static_cast<T*>(root->GetObjectByNameRTTI(nullptr, &T::ms_kRTTI, false)) : nullptr;
}

// Saved size helper: a size above INT32_MAX cannot be saved and yields -1.
int DiskSize(long long bytes);

}  // namespace QV

#endif
