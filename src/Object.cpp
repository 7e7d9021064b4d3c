#include "Object.h"

#include <climits>
#include <cstring>

#include "JsonLog.h"
#include "Stream.h"

namespace QV {

const CRTTI CObject::ms_kRTTI("CObject", nullptr);
const CRTTI CCommand::ms_kRTTI("CCommand", &CObject::ms_kRTTI);
FactoryMap* CObject::ms_pkFactory = nullptr;

int DiskSize(long long bytes) {
  return (bytes < 0 || bytes > INT32_MAX) ? -1 : static_cast<int>(bytes);
}

void CObject::Load(CStream& stream, CMemberLink* link) {
  CObject* id = nullptr;
  StreamReadHandle(stream, id);
  if (!stream.HasError() && !stream.InsertInLinkMap(id, link)) stream.Fail("duplicate object ID");
  stream.ReadDynamicString(m_kName);
}

void CObject::Link(CStream&, CMemberLink*) {}

bool CObject::RegisterUniqueObject(CStream& stream) { return stream.RegisterForSave(this); }

void CObject::Save(CStream& stream) {
  stream.WriteDynamicString(GetRTTIName());
  StreamWriteHandle(stream, this);
  stream.WriteDynamicString(m_kName);
}

int CObject::GetMemoryUsed() const { return DiskSize(40 + static_cast<long long>(m_kName.size())); }

int CObject::GetDiskUsed() const {
  return DiskSize(16 + static_cast<long long>(std::strlen(GetRTTIName())) +
                  static_cast<long long>(m_kName.size()));
}

void CObject::DumpLog(CJsonLog& log) const {
  log.EnterObjectScope();
  Log(log);
  log.LeaveObjectScope();
}

bool CObject::MatchesNameRTTI(const char* name, const CRTTI* rtti, bool bDerived) const {
  bool classOk = !rtti || (bDerived ? IsDerivedFromClass(rtti) : GetRTTI() == rtti);
  return classOk && (!name || m_kName == name);
}

CObject* CObject::GetObjectByNameRTTI(const char* name, const CRTTI* rtti, bool bDerived) {
  return MatchesNameRTTI(name, rtti, bDerived) ? this : nullptr;
}

void CObject::GetAllObjectsByNameRTTI(std::vector<CObject*>& out, const char* name,
                                      const CRTTI* rtti, bool bDerived) {
  if (MatchesNameRTTI(name, rtti, bDerived)) out.push_back(this);
}

void CObject::Log(CJsonLog& log) const {
  log.Log("Object  ", "%p", static_cast<const void*>(this));
  log.Log("RTTI    ", "%s", GetRTTIName());
  log.Log("Name    ", "%s", m_kName.empty() ? "none" : m_kName.c_str());
}

bool CObject::IsDerivedFromClass(const CRTTI* rtti) const {
  if (!rtti) return false;
  for (const CRTTI* r = GetRTTI(); r; r = r->GetParent())
    if (r == rtti) return true;
  return false;
}

void CObject::DecrementReferences() {
  if (m_iReferences.fetch_sub(1) == 1) delete this;
}

void CObject::Initialize() { RegisterClass("CObject", &CObject::Factory); }

void CObject::Terminate() {
  delete ms_pkFactory;
  ms_pkFactory = nullptr;
}

CObject* CObject::Factory(CStream&) { return nullptr; }

void CObject::RegisterClass(const char* name, FactoryFunction factory) {
  if (!ms_pkFactory) ms_pkFactory = new FactoryMap;
  (*ms_pkFactory)[name] = factory;
}

int CCommand::Run() { return Run(QV_PROGRAM_ANY, nullptr); }

}  // namespace QV
