// JSON writer of the object dumps: one member per line, every value a quoted
// string. The text is kept in memory, or handed to a sink as it is written.
#ifndef VORN_JSONLOG_H
#define VORN_JSONLOG_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "LogFile.h"

namespace QV {

class CObject;

// Takes the text of a streamed dump piece by piece.
class CJsonSink {
 public:
  virtual ~CJsonSink() = default;
  virtual void Write(const char* data, size_t size) = 0;
};

class CJsonLog {
 public:
  CJsonLog() = default;
  // Streams to `sink`: nothing of the text is kept.
  explicit CJsonLog(CJsonSink* sink) : m_pkSink(sink) {}
  virtual ~CJsonLog() = default;

  void AddNewLine();
  void EnterObjectScope();
  void LeaveObjectScope();
  // Keys, values and items are written as JSON strings: `"`, `\` and control
  // bytes escaped, bytes that are not UTF-8 as \u00XX.
  void Log(const char* key, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  void Log(const char* key, const CObject* object);
  void Log(const char* key, const std::vector<CObject*>& objects);
  void Log(const char* key, const std::vector<std::string>& items);
  // Multi-line text: one item per line.
  void Log(const char* key, const std::string& text);

  // The text kept in memory (empty when streamed).
  bool Save(const char* path) const;
  std::string Text() const { return m_kText; }

  // Objects one dump of root writes (a shared object once per path to it),
  // counted up to limit + 1 without writing anything.
  static uint64_t CountObjects(const CObject* root, uint64_t limit);

 private:
  void Put(const char* data, size_t size);
  void Put(const char* text);
  void PutString(const char* data, size_t size);
  void PutKey(const char* key);
  void SetFlag();
  // Collects the objects a Log writes instead of dumping them (CountObjects).
  void Collect(const CObject* object);

  std::deque<bool> m_kScopes;
  std::string m_kText;
  CJsonSink* m_pkSink = nullptr;
  std::vector<const CObject*>* m_pkCollected = nullptr;
};

// Writes the JSON dump of root to path as it walks, refusing (status 27 and
// a level 2 line) a root that expands past the visits a load allows.
int SaveJsonDump(const CObject* root, const char* path);

}  // namespace QV

#endif
