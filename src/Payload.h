// Payload visitors: a class states its payload once, in stream order, as
// `template <class Self, class A> static void Fields(Self&, A&)`; a reader
// (Load), a writer (Save) and a sizer (GetDiskUsed) visit it, so the three
// cannot disagree.
#ifndef VORN_PAYLOAD_H
#define VORN_PAYLOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "Object.h"
#include "Stream.h"

namespace QV {

// Fields(self, visitor) calls, in stream order:
//   Handle(h)       a handle or host pointer, 8 bytes
//   Value(v)        a fixed-width scalar or fixed array, raw
//   Vector(v)       int32 count, then the fixed-width elements
//   String(s)       dynamic string
//   Strings(v)      int32 count, then that many dynamic strings
//   List(v, b, f)   int32 count, then f(entry) for each entry of the vector v,
//                   each entry at least b bytes (Load resizes v first)
//   ObjectRef(p)    an object reference to a CPointer member; Load appends
//                   the saved ID to the member link and leaves p null for
//                   the class's Link to resolve
//   Count(n, b)     an int32 count of entries of at least b bytes each, for
//                   payloads that loop themselves (check `A::kLoad`)
class CPayloadReader {
 public:
  static constexpr bool kLoad = true;
  CPayloadReader(CStream& stream, CMemberLink* link) : m_kStream(stream), m_pkLink(link) {}

  template <class T>
  void Handle(T*& value) { StreamReadHandle(m_kStream, value); }
  template <class T>
  void Value(T& value) { StreamRead(m_kStream, value); }
  template <class T>
  void Vector(std::vector<T>& values) { StreamReadVector(m_kStream, values); }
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
  void Count(int32_t& count, int64_t entryBytes) { count = m_kStream.ReadCount(entryBytes); }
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
  void Handle(T* value) { StreamWriteHandle(m_kStream, value); }
  template <class T>
  void Value(const T& value) { StreamWrite(m_kStream, value); }
  template <class T>
  void Vector(const std::vector<T>& values) { StreamWriteVector(m_kStream, values); }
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
  void Count(int32_t count, int64_t) { StreamWrite(m_kStream, count); }
  bool Failed() const { return m_kStream.HasError(); }

 private:
  CStream& m_kStream;
};

class CPayloadSizer {
 public:
  static constexpr bool kLoad = false;

  template <class T>
  void Handle(T*) { m_llBytes += 8; }
  template <class T>
  void Value(const T&) { m_llBytes += static_cast<long long>(sizeof(T)); }
  template <class T>
  void Vector(const std::vector<T>& values) { m_llBytes += StreamBytesVector(values); }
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
  void Count(int32_t, int64_t) { m_llBytes += 4; }
  bool Failed() const { return false; }
  long long Bytes() const { return m_llBytes; }

 private:
  long long m_llBytes = 0;
};

}  // namespace QV

#endif
