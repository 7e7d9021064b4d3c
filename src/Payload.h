// Payload visitors: a class states its payload once, in stream order, as
// `template <class Self, class A> static void Fields(Self&, A&)`; a reader
// (Load), a writer (Save) and a sizer (GetDiskUsed) visit it, so the three
// cannot disagree. PayloadLoad, PayloadSave and PayloadBytes run them over
// a class's own fields, after its base's part; PayloadLog writes them as
// JSON keys for a class whose visits name its fields.
#ifndef VORN_PAYLOAD_H
#define VORN_PAYLOAD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "InlineVector.h"
#include "JsonLog.h"
#include "Object.h"
#include "Stream.h"

namespace QV {

// Fields(self, visitor) calls, in stream order:
//   Handle(h)       a handle or host pointer, 8 bytes
//   Value(v)        a fixed-width scalar or fixed array, raw
//   Bool(b)         one byte, 0 or 1 (any non-zero byte loads as true)
//   Enum(e)         an enumeration as int32
//   Size(n)         a size_t as uint64
//   Vector(v)       int32 count, then the fixed-width elements
//   String(s)       dynamic string
//   Strings(v)      int32 count, then that many dynamic strings
//   List(v, b, f)   int32 count, then f(entry) for each entry of the vector v,
//                   each entry at least b bytes (Load resizes v first)
//   ObjectRef(p)    an object reference to a CPointer member; Load appends
//                   the saved ID to the member link and leaves p null for
//                   the class's Link to resolve
//   Block(p, n)     int32 byte count, then the n bytes at p. Load hands out
//                   storage of their own (null for 0): blocks of
//                   CStream::SHARED_SLICE_MIN bytes and more are slices of a
//                   loaded file, not copies. Save writes the bytes from p.
//   Count(n, b)     an int32 count of entries of at least b bytes each, for
//                   payloads that loop themselves (check `A::kLoad`)
//   Fail(what)      fails the load or save (the sizer ignores it)
// Handle, Value, Bool, Size and Block take the field's JSON key as a last,
// optional argument; only PayloadLog reads it.
// Saving a Vector, List or Block of more than INT32_MAX entries fails with
// "vector too long".
class CPayloadReader {
 public:
  static constexpr bool kLoad = true;
  CPayloadReader(CStream& stream, CMemberLink* link) : m_kStream(stream), m_pkLink(link) {}

  template <class T>
  void Handle(T*& value, const char* = nullptr) { StreamReadHandle(m_kStream, value); }
  template <class T>
  void Value(T& value, const char* = nullptr) { StreamRead(m_kStream, value); }
  void Bool(bool& value, const char* = nullptr) { StreamReadBool(m_kStream, value); }
  template <class E>
  void Enum(E& value) { StreamReadEnum(m_kStream, value); }
  void Size(size_t& value, const char* = nullptr) {
    uint64_t v = 0;
    StreamRead(m_kStream, v);
    value = static_cast<size_t>(v);
  }
  template <class T>
  void Vector(std::vector<T>& values) { StreamReadVector(m_kStream, values); }
  template <class T, size_t N>
  void Vector(CInlineVector<T, N>& values) { StreamReadVector(m_kStream, values); }
  void String(std::string& text) { m_kStream.ReadDynamicString(text); }
  void Strings(std::vector<std::string>& texts) {
    List(texts, 4, [this](std::string& text) { String(text); });
  }
  template <class T, class F>
  void List(std::vector<T>& values, int64_t entryBytes, F each) {
    values.clear();
    values.resize(static_cast<size_t>(m_kStream.ReadCount(entryBytes)));
    for (T& value : values) {
      if (Failed()) return;
      each(value);
    }
  }
  template <class T>
  void ObjectRef(CPointer<T>& object) {
    object = nullptr;
    m_kStream.ReadObjectRef(m_pkLink);
  }
  void Block(std::shared_ptr<char>& data, size_t& size, const char* = nullptr) {
    int n = m_kStream.ReadCount(1);
    data = m_kStream.ReadShared(n);
    size = data ? static_cast<size_t>(n) : 0;
  }
  void Count(int32_t& count, int64_t entryBytes) { count = m_kStream.ReadCount(entryBytes); }
  void Fail(const char* what) { m_kStream.Fail(what); }
  bool Failed() const { return m_kStream.HasError(); }

 private:
  CStream& m_kStream;
  CMemberLink* m_pkLink;
};

class CPayloadWriter {
 public:
  static constexpr bool kLoad = false;
  explicit CPayloadWriter(CStream& stream) : m_kStream(stream) {}

  template <class T>
  void Handle(T* value, const char* = nullptr) { StreamWriteHandle(m_kStream, value); }
  template <class T>
  void Value(const T& value, const char* = nullptr) { StreamWrite(m_kStream, value); }
  void Bool(bool value, const char* = nullptr) { StreamWriteBool(m_kStream, value); }
  template <class E>
  void Enum(E value) { StreamWriteEnum(m_kStream, value); }
  void Size(size_t value, const char* = nullptr) { StreamWrite(m_kStream, static_cast<uint64_t>(value)); }
  template <class T>
  void Vector(const std::vector<T>& values) { StreamWriteVector(m_kStream, values); }
  template <class T, size_t N>
  void Vector(const CInlineVector<T, N>& values) { StreamWriteVector(m_kStream, values); }
  void String(const std::string& text) { m_kStream.WriteDynamicString(text); }
  void Strings(const std::vector<std::string>& texts) {
    List(texts, 4, [this](const std::string& text) { String(text); });
  }
  template <class T, class F>
  void List(const std::vector<T>& values, int64_t, F each) {
    if (values.size() > static_cast<size_t>(INT32_MAX)) {
      m_kStream.Fail("vector too long");
      return;
    }
    StreamWrite(m_kStream, static_cast<int32_t>(values.size()));
    for (const T& value : values) each(value);
  }
  template <class T>
  void ObjectRef(const CPointer<T>& object) { m_kStream.WriteObjectRef(object.Get()); }
  void Block(const std::shared_ptr<char>& data, size_t size, const char* = nullptr) {
    if (size > static_cast<size_t>(INT32_MAX)) {
      m_kStream.Fail("vector too long");
      return;
    }
    StreamWrite(m_kStream, static_cast<int32_t>(size));
    m_kStream.WriteBytes(data.get(), static_cast<int64_t>(size));
  }
  void Count(int32_t count, int64_t) { StreamWrite(m_kStream, count); }
  void Fail(const char* what) { m_kStream.Fail(what); }
  bool Failed() const { return m_kStream.HasError(); }

 private:
  CStream& m_kStream;
};

class CPayloadSizer {
 public:
  static constexpr bool kLoad = false;

  template <class T>
  void Handle(T*, const char* = nullptr) { m_llBytes += 8; }
  template <class T>
  void Value(const T&, const char* = nullptr) { m_llBytes += static_cast<long long>(sizeof(T)); }
  void Bool(bool, const char* = nullptr) { m_llBytes += 1; }
  template <class E>
  void Enum(E) { m_llBytes += 4; }
  void Size(size_t, const char* = nullptr) { m_llBytes += 8; }
  template <class T>
  void Vector(const std::vector<T>& values) { m_llBytes += StreamBytesVector(values); }
  template <class T, size_t N>
  void Vector(const CInlineVector<T, N>& values) { m_llBytes += StreamBytesVector(values); }
  void String(const std::string& text) { m_llBytes += StreamBytesString(text); }
  void Strings(const std::vector<std::string>& texts) {
    List(texts, 4, [this](const std::string& text) { String(text); });
  }
  template <class T, class F>
  void List(const std::vector<T>& values, int64_t, F each) {
    m_llBytes += 4;
    for (const T& value : values) each(value);
  }
  template <class T>
  void ObjectRef(const CPointer<T>&) { m_llBytes += 8; }
  void Block(const std::shared_ptr<char>&, size_t size, const char* = nullptr) {
    m_llBytes += 4 + static_cast<long long>(size);
  }
  void Count(int32_t, int64_t) { m_llBytes += 4; }
  void Fail(const char*) {}
  bool Failed() const { return false; }
  long long Bytes() const { return m_llBytes; }

 private:
  long long m_llBytes = 0;
};

// The JSON keys of a class's fields, for classes whose keys are their
// fields' names, padded with spaces to the longest: Handle "%p", Value
// (int32) "%d", Bool "%d" (0 or 1), Size "%d" of its low 32 bits, Block "%p"
// of its bytes. The other visits have no JSON form: a class that uses them
// writes its keys itself. Without a log it only measures the names.
class CPayloadJson {
 public:
  static constexpr bool kLoad = false;
  CPayloadJson() = default;
  CPayloadJson(CJsonLog& log, size_t width) : m_pkLog(&log), m_uiWidth(width) {}

  template <class T>
  void Handle(T* value, const char* name) {
    if (Key(name)) m_pkLog->Log(m_kKey.c_str(), "%p", static_cast<const void*>(value));
  }
  template <class T>
  void Value(const T& value, const char* name) {
    static_assert(std::is_same<T, int32_t>::value, "a named value is an int32");
    if (Key(name)) m_pkLog->Log(m_kKey.c_str(), "%d", value);
  }
  void Bool(bool value, const char* name) {
    if (Key(name)) m_pkLog->Log(m_kKey.c_str(), "%d", value ? 1 : 0);
  }
  void Size(size_t value, const char* name) {
    if (Key(name)) m_pkLog->Log(m_kKey.c_str(), "%d", static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  void Block(const std::shared_ptr<char>& data, size_t, const char* name) {
    if (Key(name)) m_pkLog->Log(m_kKey.c_str(), "%p", static_cast<const void*>(data.get()));
  }
  bool Failed() const { return false; }
  size_t Width() const { return m_uiWidth; }

 private:
  // Whether to write: the padded key is ready. Without a log, the name's
  // length is measured.
  bool Key(const char* name) {
    m_kKey = name;
    if (!m_pkLog) {
      if (m_kKey.size() > m_uiWidth) m_uiWidth = m_kKey.size();
      return false;
    }
    if (m_kKey.size() < m_uiWidth) m_kKey.append(m_uiWidth - m_kKey.size(), ' ');
    return true;
  }

  CJsonLog* m_pkLog = nullptr;
  size_t m_uiWidth = 0;
  std::string m_kKey;
};

// D::Fields(self, visitor) read from, written to and measured for a stream.
template <class D>
void PayloadLoad(D& self, CStream& stream, CMemberLink* link) {
  CPayloadReader reader(stream, link);
  D::Fields(self, reader);
}
template <class D>
void PayloadSave(const D& self, CStream& stream) {
  CPayloadWriter writer(stream);
  D::Fields(self, writer);
}
template <class D>
long long PayloadBytes(const D& self) {
  CPayloadSizer sizer;
  D::Fields(self, sizer);
  return sizer.Bytes();
}
// D's fields as JSON keys (CPayloadJson).
template <class D>
void PayloadLog(const D& self, CJsonLog& log) {
  CPayloadJson names;
  D::Fields(self, names);
  CPayloadJson json(log, names.Width());
  D::Fields(self, json);
}
// GetDiskUsed of a class: its base's bytes and its own fields'.
template <class D>
int PayloadDiskUsed(const D& self, int baseBytes) {
  return DiskSize(static_cast<long long>(baseBytes) + PayloadBytes(self));
}

}  // namespace QV

#endif
