/*
 * Turns objects that describe themselves through Log into JSON text, sent to memory, to a sink, or
 * nowhere while child objects are only being collected. A stack holds one flag per open object or
 * array, set once that scope has a member, so that the next line knows whether a comma is due.
 * Saving to a file counts the objects first, then opens the target, measures the text if it goes
 * in place, and dumps through a buffered writer whose Commit reports earlier write errors.
 */
#include "JsonLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "ErrorText.h"
#include "FileWriter.h"
#include "Log.h"
#include "Object.h"
#include "Stream.h"

namespace QV {

namespace {

// Length of the well-formed UTF-8 sequence at s (of n bytes), 0 when none.
size_t Utf8Length(const unsigned char* s, size_t n) {
  // The index is checked before the byte is read, so a sequence cut short by the end of the text
  // counts as malformed.
  auto tail = [&](size_t i, unsigned char lo, unsigned char hi) { return i < n && s[i] >= lo && s[i] <= hi; };
  unsigned char c = s[0];
  if (c >= 0xc2 && c <= 0xdf) return tail(1, 0x80, 0xbf) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    // The second byte's range is narrowed to refuse overlong forms after 0xe0 and surrogates after
    // 0xed: ED A0 80 gives 0, and PutString then escapes its bytes one by one.
    unsigned char lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
    return tail(1, lo, hi) && tail(2, 0x80, 0xbf) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    unsigned char lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
    return tail(1, lo, hi) && tail(2, 0x80, 0xbf) && tail(3, 0x80, 0xbf) ? 4 : 0;
  }
  return 0;
}

class CByteCounter : public CJsonSink {
 public:
  void Write(const char*, size_t size) override { m_ullBytes += size; }
  uint64_t m_ullBytes = 0;
};

class CFileSink : public CJsonSink {
 public:
  explicit CFileSink(CFileWriter& file) : m_kFile(file) {}
  void Write(const char* data, size_t size) override { (void)m_kFile.Write(data, size); }

 private:
  CFileWriter& m_kFile;
};

}  // namespace

void CJsonLog::Put(const char* data, size_t size) {
  if (m_pkCollected || size == 0) return;
  if (m_pkSink)
    m_pkSink->Write(data, size);
  else
    m_kText.append(data, size);
}

void CJsonLog::Put(const char* text) { Put(text, std::strlen(text)); }

void CJsonLog::PutString(const char* data, size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  Put("\"", 1);
  // Bytes from start up to i wait to be written as one run; for a"b the run a goes out, then the
  // escape, and start moves to 2.
  size_t start = 0, i = 0;
  while (i < size) {
    unsigned char c = s[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (size_t n = Utf8Length(s + i, size - i)) {
        i += n;
        continue;
      }
    }
    Put(data + start, i - start);
    char escape[8];
    switch (c) {
      case '"': Put("\\\"", 2); break;
      case '\\': Put("\\\\", 2); break;
      case '\b': Put("\\b", 2); break;
      case '\f': Put("\\f", 2); break;
      case '\n': Put("\\n", 2); break;
      case '\r': Put("\\r", 2); break;
      case '\t': Put("\\t", 2); break;
      default:
        std::snprintf(escape, sizeof(escape), "\\u%04x", c);
        Put(escape, 6);
    }
    start = ++i;
  }
  Put(data + start, i - start);
  Put("\"", 1);
}

void CJsonLog::PutKey(const char* key) {
  PutString(key, std::strlen(key));
  Put(" : ", 3);
}

void CJsonLog::SetFlag() {
  if (!m_kScopes.empty()) m_kScopes.back() = true;
}

// Without an open scope nothing is written, so the root object begins right at the start of the
// text.
void CJsonLog::AddNewLine() {
  if (m_kScopes.empty()) return;
  Put(m_kScopes.back() ? ",\n" : "\n");
}

void CJsonLog::EnterObjectScope() {
  AddNewLine();
  Put("{", 1);
  m_kScopes.push_back(false);
}

void CJsonLog::LeaveObjectScope() {
  // With the flag cleared, no comma follows the last member. The enclosing scope's flag is left
  // for the caller to set.
  if (!m_kScopes.empty()) m_kScopes.back() = false;
  AddNewLine();
  Put("}", 1);
  if (!m_kScopes.empty()) m_kScopes.pop_back();
}

void CJsonLog::Log(const char* key, const char* fmt, ...) {
  if (m_pkCollected) return;
  AddNewLine();
  PutKey(key);
  char small[256];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first vsnprintf uses up the list it is given, so it gets a copy, and args stays fresh for
  // FormatV when the value has 256 bytes or more.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof(small), fmt, copy);
  va_end(copy);
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) < sizeof(small)) {
    PutString(small, static_cast<size_t>(n));
  } else {
    std::string value = FormatV(fmt, args);
    PutString(value.data(), value.size());
  }
  va_end(args);
  SetFlag();
}

void CJsonLog::Collect(const CObject* object) {
  if (object) m_pkCollected->push_back(object);
}

void CJsonLog::Log(const char* key, const CObject* object) {
  if (m_pkCollected) return Collect(object);
  AddNewLine();
  PutKey(key);
  if (object)
    object->DumpLog(*this);
  else
    Put("\"nullptr\"");
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::vector<CObject*>& objects) {
  if (m_pkCollected) {
    for (const CObject* o : objects) Collect(o);
    return;
  }
  AddNewLine();
  PutKey(key);
  Put("\n[", 2);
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
  // Popped without AddNewLine, as the flag set by the last item would put a comma before the
  // bracket.
  m_kScopes.pop_back();
  Put("\n]", 2);
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::vector<std::string>& items) {
  if (m_pkCollected) return;
  AddNewLine();
  PutKey(key);
  Put("\n[", 2);
  m_kScopes.push_back(false);
  for (const std::string& item : items) {
    AddNewLine();
    PutString(item.data(), item.size());
    SetFlag();
  }
  m_kScopes.pop_back();
  Put("\n]", 2);
  SetFlag();
}

void CJsonLog::Log(const char* key, const std::string& text) {
  if (m_pkCollected) return;
  // One piece exists from the start, so empty text gives one empty item, and a trailing newline
  // gives an empty last item.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\n')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  Log(key, pieces);
}

bool CJsonLog::Save(const char* path) const {
  CLog out;
  out.Append(m_kText);
  return out.Save(path);
}

uint64_t CJsonLog::CountObjects(const CObject* root, uint64_t limit) {
  // Each distinct object is asked once for the objects its Log writes; a
  // subtree's count is then known wherever it is written again.
  if (!root) return 0;
  // Sums stop at limit + 1, which is enough to tell that the limit is passed and keeps counts that
  // double at each level small.
  auto add = [limit](uint64_t a, uint64_t b) { return std::min(a + b, limit + 1); };
  // A finished object counts at least 1 for itself, which leaves 0 free as the mark.
  std::unordered_map<const CObject*, uint64_t> counts;  // 0 while on the path
  struct CFrame {
    const CObject* object;
    std::vector<const CObject*> children;
    size_t next;
    uint64_t count;
  };
  std::vector<CFrame> path;
  auto enter = [&](const CObject* object) {
    counts[object] = 0;
    path.push_back({object, {}, 0, 1});
    CJsonLog collector;
    // This pointer into path holds only until the next push; the collector is gone by then.
    collector.m_pkCollected = &path.back().children;
    object->Log(collector);
  };
  enter(root);
  while (!path.empty()) {
    CFrame& f = path.back();
    if (f.next < f.children.size() && f.count <= limit) {
      const CObject* child = f.children[f.next++];
      auto known = counts.find(child);
      if (known == counts.end()) {
        // This may reallocate path, so f must not be used after the call.
        enter(child);
      } else {
        // An object on the path holds itself: its dump would not end.
        f.count = add(f.count, known->second ? known->second : limit + 1);
      }
      continue;
    }
    const CFrame done = std::move(f);
    path.pop_back();
    counts[done.object] = done.count;
    // For a root that lists the same leaf twice, the first visit adds 1 here and the second takes
    // 1 from counts, giving 3 with the root itself.
    if (!path.empty()) path.back().count = add(path.back().count, done.count);
  }
  return counts[root];
}

int SaveJsonDump(const CObject* root, const char* path) {
  if (!root || !path) return QV_STATUS_INVALID_ARGUMENT;
  const uint64_t limit = CStream::MAX_VISITS;
  // Counted before Open, so a refused dump leaves the target untouched.
  if (CJsonLog::CountObjects(root, limit) > limit) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr,
           "JSON dump of %s refused: more than %llu object visits, more than a load allows",
           root->GetRTTIName(), static_cast<unsigned long long>(limit));
    return QV_STATUS_JSON_SAVE_FAILED;
  }
  CFileWriter file;
  if (!file.Open(path)) return QV_STATUS_JSON_SAVE_FAILED;
  if (file.InPlace()) {
    // The old bytes go as writing starts: room for the new ones comes first.
    CByteCounter counter;
    // A full dump into the counter; the pass below must produce the same text for the reserved
    // size to fit.
    CJsonLog sizing(&counter);
    root->DumpLog(sizing);
    if (!file.Reserve(counter.m_ullBytes)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "JSON dump: cannot reserve %llu bytes in %s: %s",
             static_cast<unsigned long long>(counter.m_ullBytes), path, ErrorText(file.Error()).c_str());
      return QV_STATUS_JSON_SAVE_FAILED;
    }
  }
  CFileSink sink(file);
  CJsonLog log(&sink);
  root->DumpLog(log);
  return file.Commit() ? 0 : QV_STATUS_JSON_SAVE_FAILED;
}

}  // namespace QV
