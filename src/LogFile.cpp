/*
 * Formats printf-style text by measuring it first, gathers the pieces in call order, and saves
 * them through one file writer, asking room for the total before the first byte is written.
 */
#include "LogFile.h"

#include <cstdio>

#include "FileWriter.h"

namespace QV {

std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // One byte more than the text, for the terminating NUL that vsnprintf writes; the resize cuts it
  // off again, so "abc" takes 4 bytes here and keeps 3.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  return s;
}

void CLog::Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogV(fmt, args);
  va_end(args);
}

void CLog::LogV(const char* fmt, va_list args) { m_kFragments.push_back(FormatV(fmt, args)); }

std::string CLog::Text() const {
  std::string out;
  for (const std::string& f : m_kFragments) out += f;
  return out;
}

bool CLog::Save(const char* path) const {
  if (!path) return false;
  CFileWriter file;  // a failed save leaves the old file as it was
  if (!file.Open(path)) return false;
  uint64_t bytes = 0;
  for (const std::string& s : m_kFragments) bytes += s.size();
  if (!file.Reserve(bytes)) return false;
  for (const std::string& s : m_kFragments)
    if (!file.Write(s.data(), s.size())) return false;
  return file.Commit();
}

}  // namespace QV
