// JSON writer of the object dumps: one member per line, every value a quoted string.
#ifndef VORN_JSONLOG_H
#define VORN_JSONLOG_H

#include <deque>
#include <string>
#include <vector>

#include "LogFile.h"

namespace QV {

class CObject;

class CJsonLog {
 public:
  virtual ~CJsonLog() = default;

  void AddNewLine();
  void EnterObjectScope();
  void LeaveObjectScope();
  void Log(const char* key, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  void Log(const char* key, const CObject* object);
  void Log(const char* key, const std::vector<CObject*>& objects);
  void Log(const char* key, const std::vector<std::string>& items);
  // Multi-line text: one escaped item per line.
  void Log(const char* key, const std::string& text);

  bool Save(const char* path) const { return m_kLog.Save(path); }
  std::string Text() const { return m_kLog.Text(); }

 private:
  void SetFlag();
  std::deque<bool> m_kScopes;
  CLog m_kLog;
};

}  // namespace QV

#endif
