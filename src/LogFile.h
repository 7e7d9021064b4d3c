// Text accumulator: formatted fragments kept in order and written to a file at once.
#ifndef VORN_LOGFILE_H
#define VORN_LOGFILE_H

#include <cstdarg>
#include <string>
#include <vector>

namespace QV {

class CLog {
 public:
  virtual ~CLog() = default;
  virtual void Log(const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void LogV(const char* fmt, va_list args);
  void Append(const std::string& text) { m_kFragments.push_back(text); }
  bool Save(const char* path) const;
  void Clear() { m_kFragments.clear(); }
  std::string Text() const;

 private:
  std::vector<std::string> m_kFragments;
};

// printf-style formatting into a string of whatever length is needed.
std::string FormatV(const char* fmt, va_list args);
std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace QV

#endif
