#include "Program.h"

#include <unordered_set>

#include "JsonLog.h"
#include "Payload.h"
#include "Stream.h"

namespace QV {

const CRTTI CProgram::ms_kRTTI("CProgram", &CCommand::ms_kRTTI);

const char* ProgramTypeName(QVProgramType type) {
  switch (type) {
    case QV_PROGRAM_INIT: return "QV_PROGRAM_INIT";
    case QV_PROGRAM_EXECUTE: return "QV_PROGRAM_EXECUTE";
    case QV_PROGRAM_END: return "QV_PROGRAM_END";
    case QV_PROGRAM_ANY: return "QV_PROGRAM_ANY";
  }
  return "Unknown";
}

CProgram::CProgram(const CProgram& other)
    : CObjectT(other), m_eType(other.m_eType), m_bCondition(other.m_bCondition) {
  m_kCommands.resize(other.m_kCommands.size());
  for (size_t i = 0; i < other.m_kCommands.size(); ++i) {
    if (const CCommand* child = other.m_kCommands[i]) {
      CObject* copy = child->CopyConstructTo();
      m_kCommands[i] = copy ? static_cast<CCommand*>(copy) : nullptr;
    }
  }
}

CProgram::~CProgram() {
  for (CPointer<CCommand>& slot : m_kCommands) {
    if (slot) slot->SetAttachedProgram(nullptr);
    slot = nullptr;
  }
}

CObject* VisitTreeOnce(CObject* root, bool (*visit)(CObject* object, void* state), void* state) {
  if (!root) return nullptr;
  std::unordered_set<const CObject*> seen;
  struct CFrame {
    const CProgram* program;
    int next;
  };
  std::vector<CFrame> path;
  // Visits an object reached for the first time and descends into a program.
  auto enter = [&](CObject* object) {
    if (!seen.insert(object).second) return false;
    if (visit(object, state)) return true;
    if (const CProgram* program = object->As<CProgram>()) path.push_back({program, 0});
    return false;
  };
  if (enter(root)) return root;
  while (!path.empty()) {
    CFrame& f = path.back();
    if (f.next >= f.program->GetCommandCount()) {
      path.pop_back();
      continue;
    }
    CCommand* child = f.program->GetCommand(f.next++);
    if (child && enter(child)) return child;
  }
  return nullptr;
}

bool CProgram::Contains(const CProgram* program) const {
  return program &&
         VisitTreeOnce(const_cast<CProgram*>(this), [program](CObject* o) { return o == program; });
}

bool CProgram::WouldContainItself(const CCommand* command) const {
  const CProgram* p =
      command ? static_cast<const CProgram*>(command->DynamicCast(&CProgram::ms_kRTTI)) : nullptr;
  return p && p->Contains(this);
}

int CProgram::AttachCommand(CCommand* command) {
  if (!command) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "AttachCommand is null");
    return QV_STATUS_INVALID_ARGUMENT;
  }
  if (WouldContainItself(command)) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "AttachCommand would make a program its own descendant");
    return QV_STATUS_INVALID_ARGUMENT;
  }
  command->SetAttachedProgram(this);
  int last = static_cast<int>(m_kCommands.size()) - 1;
  while (last >= 0 && !m_kCommands[static_cast<size_t>(last)]) --last;
  // n commands are followed by one or two holes.
  if (last + 1 >= static_cast<int>(m_kCommands.size()) - 1)
    m_kCommands.resize(m_kCommands.size() + 2);
  m_kCommands[static_cast<size_t>(last + 1)] = command;
  return 0;
}

int CProgram::DetachCommand(CCommand* command) {
  if (!command) return QV_STATUS_INVALID_ARGUMENT;
  CPointer<CCommand> keep;  // alive until its last slot is emptied
  for (CPointer<CCommand>& slot : m_kCommands) {
    if (slot.Get() != command) continue;
    keep = command;
    command->SetAttachedProgram(nullptr);
    slot = nullptr;
  }
  return 0;
}

CPointer<CCommand> CProgram::DetachCommandAt(int index) {
  if (index < 0 || index >= GetCommandCount()) return nullptr;
  CPointer<CCommand> out = std::move(m_kCommands[static_cast<size_t>(index)]);
  m_kCommands[static_cast<size_t>(index)] = nullptr;
  if (out) out->SetAttachedProgram(nullptr);
  return out;
}

CPointer<CCommand> CProgram::SetCommand(int index, CCommand* command) {
  if (index < 0 || WouldContainItself(command)) return nullptr;
  if (command) command->SetAttachedProgram(this);
  if (index >= GetCommandCount()) {
    m_kCommands.resize(static_cast<size_t>(index) + 1);
    m_kCommands[static_cast<size_t>(index)] = command;
    return nullptr;
  }
  CPointer<CCommand>& slot = m_kCommands[static_cast<size_t>(index)];
  if (slot.Get() == command) return slot;
  CPointer<CCommand> previous = std::move(slot);
  slot = command;
  if (previous) previous->SetAttachedProgram(nullptr);
  return previous;
}

CPointer<CCommand> CProgram::GetCommand(int index) const {
  if (index < 0 || index >= GetCommandCount()) return nullptr;
  return m_kCommands[static_cast<size_t>(index)];
}

int CProgram::GetCommandIndex(CCommand* command) const {
  if (!command) return -1;
  for (size_t i = 0; i < m_kCommands.size(); ++i)
    if (m_kCommands[i].Get() == command) return static_cast<int>(i);
  return -1;
}

void CProgram::ClearCommands() {
  for (int i = 0; i < GetCommandCount(); ++i) DetachCommandAt(i);
  m_kCommands.clear();
}

int CProgram::PickCommandFrom(CProgram* other, const char* name, const CRTTI* rtti, bool bDerived) {
  if (!other) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "PickCommandFrom pkAnother is nullptr");
    return QV_STATUS_INVALID_ARGUMENT;
  }
  CObject* found = other->GetObjectByNameRTTI(name, rtti, bDerived);
  CCommand* command = found ? static_cast<CCommand*>(found->DynamicCast(&CCommand::ms_kRTTI)) : nullptr;
  if (!command || !command->GetAttachedProgram()) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "PickCommandFrom %s not found", rtti ? rtti->GetName() : "(null)");
    return QV_STATUS_NOTHING_FOUND;
  }
  if (WouldContainItself(command)) return QV_STATUS_INVALID_ARGUMENT;
  CPointer<CCommand> keepCommand(command);
  CPointer<CProgram> keepProgram(command->GetAttachedProgram());
  keepProgram->DetachCommand(command);
  return AttachCommand(command);
}

CObject* CProgram::GetObjectByNameRTTI(const char* name, const CRTTI* rtti, bool bDerived) {
  return VisitTreeOnce(this, [&](CObject* o) { return o->MatchesNameRTTI(name, rtti, bDerived); });
}

void CProgram::GetAllObjectsByNameRTTI(std::vector<CObject*>& out, const char* name,
                                       const CRTTI* rtti, bool bDerived) {
  VisitTreeOnce(this, [&](CObject* o) {
    if (o->MatchesNameRTTI(name, rtti, bDerived)) out.push_back(o);
    return false;
  });
}

int CProgram::GetOwnMemoryUsed() const { return CCommand::GetMemoryUsed() + 48; }

int CProgram::GetMemoryUsed() const {
  // Each distinct object once, however many programs hold it.
  long long total = 0;
  VisitTreeOnce(const_cast<CProgram*>(this), [&total](CObject* o) {
    const CProgram* program = o->As<CProgram>();
    total += program ? program->GetOwnMemoryUsed() : o->GetMemoryUsed();
    return false;
  });
  return DiskSize(total);
}

void CProgram::Link(CStream& stream, CMemberLink* link) {
  CCommand::Link(stream, link);
  for (size_t i = 0; i < m_kCommands.size(); ++i) {
    CCommand* child = StreamLinkObject<CCommand>(stream, link);
    if (child) child->SetAttachedProgram(this);
    m_kCommands[i] = child;  // the loader has checked the graph for cycles
  }
  m_pkCondition = StreamLinkObject<CBool>(stream, link);
}

bool CProgram::RegisterUniqueObject(CStream& stream) {
  if (!CCommand::RegisterUniqueObject(stream)) return false;
  for (CPointer<CCommand>& slot : m_kCommands)
    if (slot) slot->RegisterUniqueObject(stream);
  if (m_pkCondition) m_pkCondition->RegisterUniqueObject(stream);
  return true;
}

void CProgram::LogFields(CJsonLog& log) const {
  log.Log("m_eType", "%s", ProgramTypeName(m_eType));
  std::vector<CObject*> children;
  children.reserve(m_kCommands.size());
  for (const CPointer<CCommand>& slot : m_kCommands) children.push_back(slot.Get());
  log.Log("Commands", children);
}

int CProgram::Run(QVProgramType stage, CContextLocal* context) {
  QV_TRACE("Tree", "Run");
  if ((static_cast<unsigned>(stage) & static_cast<unsigned>(m_eType)) == 0) return 0;
  if (!IsRunnable()) return 0;
  for (size_t i = 0; i < m_kCommands.size(); ++i) {
    CPointer<CCommand> child = m_kCommands[i];
    if (!child) continue;
    if (int status = child->Run(stage, context)) return status;
  }
  return 0;
}

}  // namespace QV
