// Binary stream that saves and loads object graphs, and its primitives.
//
// Format: little-endian, no alignment. A record is [marker "QVRoot"] class
// name, object ID (int64), name, payload. Files start with the 17-byte
// header "Vorn Version 0.9\0"; buffers hold the body only.
//
// Loading is bounds-checked: every read past the data, every negative or
// oversized count, unknown class, duplicate ID, wrong-class reference,
// reference cycle, too deep a nesting or too large an expansion of shared
// children (MAX_VISITS) sets a sticky error, after which reads yield zeros and the
// load fails and frees everything it built.
#ifndef VORN_STREAM_H
#define VORN_STREAM_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "IdTable.h"
#include "Log.h"
#include "Object.h"
#include "Version.h"

namespace QV {

class CFileWriter;

// Per-object record of the references read while loading.
class CMemberLink {
 public:
  explicit CMemberLink(CObject* object) : m_pkObject(object) {}
  void AddMemberLink(CObject* id) { m_kMembers.push_back(id); }
  CObject* GetMemberLink() {
    return m_iIndex < static_cast<int>(m_kMembers.size()) ? m_kMembers[m_iIndex++] : nullptr;
  }

  int m_iIndex = 0;
  CObject* m_pkObject;
  std::vector<CObject*> m_kMembers;
  bool m_bInMap = false;
  // Filled by the loader: the record's index, whether it is top-level, its
  // saved ID, and where its members' record indices start in the stream's
  // target list.
  bool m_bTopLevel = false;
  bool m_bResolved = false;
  uint32_t m_uiRecord = UINT32_MAX;
  CObject* m_pkId = nullptr;
  size_t m_uiFirstTarget = 0;
};

class CStream {
 public:
  using CMemberLink = QV::CMemberLink;

  static constexpr const char* ROOT_MARKER = "QVRoot";
  // Deepest reference nesting a loaded graph may have.
  static constexpr int MAX_DEPTH = 256;
  // Most object visits one run of every top-level object of a loaded body
  // may make, counting each reference path (shared children once per holder).
  static constexpr uint64_t MAX_VISITS = uint64_t(1) << 24;

  CStream() { QV_KIND_TAG_AT_FIXED_OFFSET(CStream, m_kKind); }
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  virtual ~CStream();

  // Top-level objects (each holds one reference).
  int Insert(CObject* object);
  int Remove(CObject* object);
  void RemoveAll();
  int GetObjectCount() const { return static_cast<int>(m_kTopLevel.size()); }
  CObject* GetObjectAt(int index) const;
  bool IsTopLevel(CObject* object) const;

  // Link map and ordered list.
  int InsertInLinkMap(CObject* id, CMemberLink* link);
  CObject* GetObjectFromLinkMap(CObject* id) const;
  // Link pass: the object of the next saved ID of a member link (null for
  // 0 or an unknown ID), advancing its cursor.
  CObject* NextLinkedObject(CMemberLink* link);
  void InsertInOrdered(CObject* object) { m_kOrdered.push_back(object); }
  // Saving: registers an object once; true on its first registration.
  bool RegisterForSave(CObject* object);

  // Saving.
  int Save(char*& data, int& size);
  int Size();
  int SaveToBuffer(char* data, int capacity);
  int Save(const char* path);

  // Loading.
  int Load(const char* data, int length, int start);
  int Load(const char* path);

  const CVersion& GetVersion() const { return m_kVersion; }
  const char* Buffer() const { return m_pcData; }
  int GetPosition() const { return m_iPosition; }
  int GetSize() const { return m_iSize; }

  // Sticky error of the current load or save.
  bool HasError() const { return m_bError; }
  void Fail(const char* what);
  // Bytes left to read.
  int64_t Remaining() const { return m_iSize > m_iPosition ? m_iSize - m_iPosition : 0; }

  // Raw bytes; reads fail past the end, writes past the capacity.
  bool ReadBytes(void* out, int64_t count);
  bool WriteBytes(const void* in, int64_t count);
  // The next count bytes in storage of their own that outlives the load (null
  // for 0): a slice of the data when a file is loaded, else a copy.
  std::shared_ptr<char> ReadShared(int64_t count);
  // Smallest block that ReadShared hands out as a slice of a loaded file.
  static constexpr int64_t SHARED_SLICE_MIN = 64 * 1024;

  void ReadDynamicString(char*& out);
  void ReadDynamicString(std::string& out);
  void WriteDynamicString(const char* text);
  void WriteDynamicString(const std::string& text);

  // Reads an int32 element count and checks that count * elementBytes bytes remain.
  int ReadCount(int64_t elementBytes);
  // Reads a saved ID and appends it to the object's member link.
  void ReadObjectRef(CMemberLink* link);
  void WriteObjectRef(const CObject* object);

  // Factory pattern shared by every streamable class.
  template <class T>
  static CObject* Create(CStream& stream, const char* tag) {
    QV_TRACE(tag, "Factory");
    std::unique_ptr<T> created(new T());
    CMemberLink* link = stream.BeginRecord(created.get());
    T* object = created.release();  // freed with the load's records from here on
    object->Load(stream, link);
    return stream.FinishCreate(object, link);
  }

 private:
  CMemberLink* BeginRecord(CObject* object);
  CObject* FinishCreate(CObject* object, CMemberLink* link);
  bool Register();
  void ClearRegistration();
  // Writes the registered records into data, into file when data is null,
  // or only checks their sizes when both are null.
  int WriteBody(char* data, int64_t size, CFileWriter* file = nullptr);
  void ResolveMembers();
  bool CheckGraph();
  void LinkAll();
  void ReleaseLoaded(bool abort);
  // Ends a load: releases what it built (all of it unless ok) and the data.
  void EndLoad(bool ok);

  // First, right after the vptr (Identity.h).
  CKindTag<EKind::STREAM> m_kKind;
  CVersion m_kVersion;
  // A deque, so that taking the objects from the front one by one is linear.
  std::deque<CObject*> m_kTopLevel;
  // Saving: the registered objects (null links).
  std::map<CObject*, CMemberLink*> m_kLinkMap;
  // Loading: one link per record in record order, the saved IDs' record
  // indices, and the members' record indices (CIdTable::NONE when unknown).
  std::vector<CMemberLink> m_kLinks;
  CIdTable m_kIds;
  std::vector<uint32_t> m_kTargets;
  std::vector<CObject*> m_kOrdered;
  char* m_pcPath = nullptr;
  int m_iSize = 0;
  int m_iPosition = 0;
  char* m_pcData = nullptr;
  bool m_bError = false;
  bool m_bWriting = false;
  int64_t m_iTotal = 0;
  CFileWriter* m_pkFile = nullptr;  // target of a save to a file
  std::shared_ptr<char> m_pkLoaded;  // the file being loaded, if any
};

// Fixed-width primitives.
template <class T>
inline void StreamRead(CStream& stream, T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "fixed-width values only");
  if (!stream.ReadBytes(&value, sizeof(T))) std::memset(static_cast<void*>(&value), 0, sizeof(T));
}
template <class T>
inline void StreamWrite(CStream& stream, const T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "fixed-width values only");
  stream.WriteBytes(&value, sizeof(T));
}
// Handles and host pointers: their 64-bit value.
template <class T>
inline void StreamReadHandle(CStream& stream, T*& value) {
  uint64_t v = 0;
  StreamRead(stream, v);
  value = reinterpret_cast<T*>(static_cast<uintptr_t>(v));
}
template <class T>
inline void StreamWriteHandle(CStream& stream, T* value) {
  StreamWrite(stream, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
}
inline void StreamReadBool(CStream& stream, bool& value) {
  char c = 0;
  StreamRead(stream, c);
  value = c != 0;
}
inline void StreamWriteBool(CStream& stream, bool value) {
  StreamWrite(stream, static_cast<char>(value ? 1 : 0));
}
template <class E>
inline void StreamReadEnum(CStream& stream, E& value) {
  int32_t v = 0;
  StreamRead(stream, v);
  value = static_cast<E>(v);
}
template <class E>
inline void StreamWriteEnum(CStream& stream, E value) {
  StreamWrite(stream, static_cast<int32_t>(value));
}
// Counted vector of fixed-width elements: int32 count, then the elements.
// V is a contiguous container (std::vector or CInlineVector).
template <class V>
inline void StreamReadVector(CStream& stream, V& out) {
  using T = typename V::value_type;
  out.clear();
  int n = stream.ReadCount(sizeof(T));
  out.resize(static_cast<size_t>(n));
  if (n > 0) stream.ReadBytes(out.data(), static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T)));
}
template <class V>
inline void StreamWriteVector(CStream& stream, const V& in) {
  using T = typename V::value_type;
  if (in.size() > static_cast<size_t>(INT32_MAX)) {
    stream.Fail("vector too long");
    return;
  }
  StreamWrite(stream, static_cast<int32_t>(in.size()));
  if (!in.empty()) stream.WriteBytes(in.data(), static_cast<int64_t>(in.size() * sizeof(T)));
}

inline long long StreamBytesString(const std::string& s) { return 4 + static_cast<long long>(s.size()); }
inline long long StreamBytesString(const char* s) { return 4 + (s ? static_cast<long long>(std::strlen(s)) : 0); }
template <class V>
inline long long StreamBytesVector(const V& v) {
  return 4 + static_cast<long long>(v.size()) * static_cast<long long>(sizeof(typename V::value_type));
}

// Resolves the next saved ID of a member link to an object of class T.
// 0 or an unknown ID gives null; an object of another class fails the load.
template <class T>
inline T* StreamLinkObject(CStream& stream, CMemberLink* link) {
  CObject* object = stream.NextLinkedObject(link);
  if (!object) return nullptr;
  if (!object->IsDerivedFromClass(&T::ms_kRTTI)) {
    stream.Fail("reference to an object of the wrong class");
    return nullptr;
  }
  return static_cast<T*>(object);
}

}  // namespace QV

#endif
