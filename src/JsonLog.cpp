#include "JsonLog.h"

#include <cstdarg>

#include "Object.h"

namespace QV {

void CJsonLog::SetFlag() {
  if (!m_kScopes.empty()) m_kScopes.back() = true;
}

void CJsonLog::AddNewLine() {
  if (m_kScopes.empty()) return;
  m_kLog.Append(m_kScopes.back() ? ",\n" : "\n");
}

void CJsonLog::EnterObjectScope() {
  AddNewLine();
  m_kLog.Append("{");
  m_kScopes.push_back(false);
}

void CJsonLog::LeaveObjectScope() {
  if (!m_kScopes.empty()) m_kScopes.back() = false;
  AddNewLine();
  m_kLog.Append("}");
  if (!m_kScopes.empty()) m_kScopes.pop_back();
}

void CJsonLog::Log(const char* key, const char* fmt, ...) {
  AddNewLine();
  m_kLog.Log("\"%s\" : ", key);
  va_list args;
  va_start(args, fmt);
  std::string value = FormatV(fmt, args);
  va_end(args);
  m_kLog.Log("\"%s\"", value.c_str());
  SetFlag();
}

void CJsonLog::Log(const char* key, const CObject* object) {
  AddNewLine();
  if (object) {
    m_kLog.Log("\"%s\" : ", key);
    object->DumpLog(*this);
  } else {
    m_kLog.Log("\"%s\" : \"nullptr\"", key);
  }
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::vector<CObject*>& objects) {
  AddNewLine();
  m_kLog.Log("\"%s\" : ", key);
  m_kLog.Append("\n[");
  m_kScopes.push_back(false);
  for (const CObject* o : objects) {
    if (o) {
      o->DumpLog(*this);
    } else {
      EnterObjectScope();
      LeaveObjectScope();
    }
    SetFlag();
  }
  m_kScopes.pop_back();
  m_kLog.Append("\n]");
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::vector<std::string>& items) {
  AddNewLine();
  m_kLog.Log("\"%s\" : ", key);
  m_kLog.Append("\n[");
  m_kScopes.push_back(false);
  for (const std::string& item : items) {
    AddNewLine();
    m_kLog.Log("\"%s\"", item.c_str());
    SetFlag();
  }
  m_kScopes.pop_back();
  m_kLog.Append("\n]");
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\n') {
      pieces.emplace_back();
      continue;
    }
    if (c == '\\' || c == '"') pieces.back() += '\\';
    pieces.back() += c;
  }
  Log(key, pieces);
}

}  // namespace QV
