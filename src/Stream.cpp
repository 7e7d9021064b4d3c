#include "Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <unordered_set>

#include "ErrorText.h"
#include "FileWriter.h"

namespace QV {

CStream::~CStream() {
  delete[] m_pcPath;
  RemoveAll();
  for (auto& entry : m_kLinkMap) delete entry.second;
}

int CStream::Insert(CObject* object) {
  if (!object || IsTopLevel(object)) return 0;
  object->IncrementReferences();
  m_kTopLevel.push_back(object);
  return 1;
}

int CStream::Remove(CObject* object) {
  auto it = std::find(m_kTopLevel.begin(), m_kTopLevel.end(), object);
  if (!object || it == m_kTopLevel.end()) return 0;
  m_kTopLevel.erase(it);
  object->DecrementReferences();
  return 1;
}

// Allocates nothing: the destructor calls it.
void CStream::RemoveAll() {
  while (!m_kTopLevel.empty()) {
    CObject* object = m_kTopLevel.front();
    m_kTopLevel.pop_front();
    object->DecrementReferences();
  }
}

CObject* CStream::GetObjectAt(int index) const {
  if (index < 0 || index >= GetObjectCount()) return nullptr;
  return m_kTopLevel[static_cast<size_t>(index)];
}

bool CStream::IsTopLevel(CObject* object) const {
  return std::find(m_kTopLevel.begin(), m_kTopLevel.end(), object) != m_kTopLevel.end();
}

int CStream::InsertInLinkMap(CObject* id, CMemberLink* link) {
  // Only the links of the records of the current load are entered.
  if (!link || link->m_uiRecord >= m_kLinks.size() || &m_kLinks[link->m_uiRecord] != link) return 0;
  uint32_t index = link->m_uiRecord;
  if (!m_kIds.Insert(reinterpret_cast<uintptr_t>(id), index)) return 0;
  link->m_bInMap = true;
  link->m_pkId = id;
  return 1;
}

CObject* CStream::GetObjectFromLinkMap(CObject* id) const {
  if (!id) return nullptr;
  uint32_t index = m_kIds.Find(reinterpret_cast<uintptr_t>(id));
  return index == CIdTable::NONE ? nullptr : m_kLinks[index].m_pkObject;
}

CObject* CStream::NextLinkedObject(CMemberLink* link) {
  if (!link) return nullptr;
  if (!link->m_bResolved) return GetObjectFromLinkMap(link->GetMemberLink());
  if (link->m_iIndex < 0 || static_cast<size_t>(link->m_iIndex) >= link->m_kMembers.size()) return nullptr;
  uint32_t target = m_kTargets[link->m_uiFirstTarget + static_cast<size_t>(link->m_iIndex++)];
  return target == CIdTable::NONE ? nullptr : m_kLinks[target].m_pkObject;
}

bool CStream::RegisterForSave(CObject* object) {
  if (m_kLinkMap.count(object)) return false;
  m_kLinkMap.emplace(object, nullptr);
  m_kOrdered.push_back(object);
  return true;
}

void CStream::Fail(const char* what) {
  if (m_bError) return;
  m_bError = true;
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "CStream: %s failed at offset %d: %s",
         m_bWriting ? "save" : "load", m_iPosition, what);
}

bool CStream::ReadBytes(void* out, int64_t count) {
  if (m_bError) return false;
  if (count < 0 || count > Remaining()) {
    Fail("data truncated");
    return false;
  }
  if (count > 0) std::memcpy(out, m_pcData + m_iPosition, static_cast<size_t>(count));
  m_iPosition += static_cast<int>(count);
  return true;
}

bool CStream::WriteBytes(const void* in, int64_t count) {
  if (m_bError) return false;
  if (count < 0 || count > Remaining()) {
    Fail("record larger than its saved size");
    return false;
  }
  if (count > 0) {
    if (m_pcData) {
      std::memcpy(m_pcData + m_iPosition, in, static_cast<size_t>(count));
    } else if (m_pkFile && !m_pkFile->Write(in, static_cast<size_t>(count))) {
      m_bError = true;  // the file's error is reported by Save(path)
      return false;
    }
  }
  m_iPosition += static_cast<int>(count);
  return true;
}

void CStream::ReadDynamicString(std::string& out) {
  out.clear();
  int32_t length = 0;
  StreamRead(*this, length);
  if (length == 0 || m_bError) return;
  if (length < 0 || length > Remaining()) {
    Fail("bad string length");
    return;
  }
  out.assign(m_pcData + m_iPosition, static_cast<size_t>(length));
  m_iPosition += length;
}

void CStream::ReadDynamicString(char*& out) {
  out = nullptr;
  std::string s;
  ReadDynamicString(s);
  if (s.empty()) return;
  out = new char[s.size() + 1];
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
}

void CStream::WriteDynamicString(const std::string& text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    Fail("string too long");
    return;
  }
  StreamWrite(*this, static_cast<int32_t>(text.size()));
  WriteBytes(text.data(), static_cast<int64_t>(text.size()));
}

void CStream::WriteDynamicString(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > static_cast<size_t>(INT32_MAX)) {
    Fail("string too long");
    return;
  }
  StreamWrite(*this, static_cast<int32_t>(n));
  WriteBytes(text, static_cast<int64_t>(n));
}

int CStream::ReadCount(int64_t elementBytes) {
  int32_t n = 0;
  StreamRead(*this, n);
  if (m_bError) return 0;
  if (n < 0 || (elementBytes > 0 && static_cast<int64_t>(n) * elementBytes > Remaining())) {
    Fail("bad element count");
    return 0;
  }
  return n;
}

void CStream::ReadObjectRef(CMemberLink* link) {
  CObject* id = nullptr;
  StreamReadHandle(*this, id);
  if (link) link->AddMemberLink(id);
}

void CStream::WriteObjectRef(const CObject* object) {
  StreamWriteHandle(*this, object);
}

CMemberLink* CStream::BeginRecord(CObject* object) {
  m_kLinks.emplace_back(object);
  m_kLinks.back().m_uiRecord = static_cast<uint32_t>(m_kLinks.size() - 1);
  return &m_kLinks.back();
}

CObject* CStream::FinishCreate(CObject* object, CMemberLink* link) {
  if (!m_bError) return object;
  if (!link->m_bInMap) {  // not reachable through the link map: nothing else frees it
    link->m_pkObject = nullptr;
    delete object;
  }
  return nullptr;
}

void CStream::ClearRegistration() {
  for (auto& entry : m_kLinkMap) delete entry.second;
  m_kLinkMap.clear();
  m_kOrdered.clear();
  std::vector<CMemberLink>().swap(m_kLinks);
  std::vector<uint32_t>().swap(m_kTargets);
  m_kIds.Release();
}

bool CStream::Register() {
  ClearRegistration();
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "iTopLevelSize: %d", GetObjectCount());
  for (CObject* o : m_kTopLevel) o->RegisterUniqueObject(*this);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "iOrderedSize: %d", static_cast<int>(m_kOrdered.size()));
  m_iTotal = 10 * static_cast<int64_t>(m_kTopLevel.size());
  for (CObject* o : m_kOrdered) {
    int used = o->GetDiskUsed();
    if (used < 0) {
      m_iTotal = -1;
      break;
    }
    m_iTotal += used;
  }
  if (m_iTotal < 0 || m_iTotal > INT32_MAX) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CStream: save failed: graph larger than %d bytes", INT32_MAX);
    ClearRegistration();
    return false;
  }
  return true;
}

int CStream::WriteBody(char* data, int64_t size, CFileWriter* file) {
  std::unordered_set<CObject*> top(m_kTopLevel.begin(), m_kTopLevel.end());
  m_bWriting = true;
  m_bError = false;
  m_pcData = data;
  m_pkFile = data ? nullptr : file;
  m_iSize = static_cast<int>(size);
  m_iPosition = 0;
  for (CObject* o : m_kOrdered) {
    if (top.count(o)) WriteDynamicString(ROOT_MARKER);
    o->Save(*this);
    if (m_bError) break;
  }
  if (!m_bError && m_iPosition != m_iSize) Fail("records smaller than their saved size");
  bool ok = !m_bError;
  m_bWriting = false;
  m_bError = false;
  m_pcData = nullptr;
  m_pkFile = nullptr;
  m_iSize = m_iPosition = 0;
  return ok ? 1 : 0;
}

int CStream::Save(char*& data, int& size) {
  if (!Register()) return 0;
  int64_t total = m_iTotal;
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(total > 0 ? total : 1)]);
  int ok = WriteBody(buffer.get(), total);
  ClearRegistration();
  if (!ok) return 0;
  data = buffer.release();
  size = static_cast<int>(total);
  return 1;
}

int CStream::Size() {
  if (!Register()) return 0;
  int size = static_cast<int>(m_iTotal);
  ClearRegistration();  // SaveToBuffer registers afresh
  return size;
}

int CStream::SaveToBuffer(char* data, int capacity) {
  if (!Register()) return 0;
  int size = static_cast<int>(m_iTotal);
  if (capacity < size || (!data && size > 0)) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "SaveToBuffer(), input size isn't correct: %d (should be %d)",
           capacity, size);
    ClearRegistration();
    return 0;
  }
  int ok = WriteBody(data, size);
  ClearRegistration();
  return ok;
}

namespace {
void SetPathPrefix(char*& prefix, const char* path) {
  delete[] prefix;
  prefix = nullptr;
  const char* cut = std::strrchr(path, '\\');
  if (!cut) return;
  size_t n = static_cast<size_t>(cut - path);
  prefix = new char[n + 1];
  std::memcpy(prefix, path, n);
  prefix[n] = '\0';
}
}  // namespace

int CStream::Save(const char* path) {
  if (!path) return 0;
  SetPathPrefix(m_pcPath, path);
  if (!Register()) return 0;
  CFileWriter file;
  if (!file.Open(path)) {
    ClearRegistration();
    int err = file.Error();
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "open fail errno = %d reason = %s \n", err, ErrorText(err).c_str());
    return 0;
  }
  // Records go straight to the file. A file written in place loses its old
  // bytes as soon as writing starts, so there every record's size is checked
  // and room for all of them made first.
  bool ok = !file.InPlace() ||
            (WriteBody(nullptr, m_iTotal) && file.Reserve(static_cast<uint64_t>(CVersion::LENGTH + m_iTotal)));
  ok = ok && file.Write(CVersion::CURRENT, static_cast<size_t>(CVersion::LENGTH)) &&
       WriteBody(nullptr, m_iTotal, &file) && file.Commit();
  ClearRegistration();
  if (!ok) {
    file.Abandon();
    if (int err = file.Error())
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "CStream: cannot write %s: %s", path, ErrorText(err).c_str());
    else
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "CStream: cannot write %s", path);
  }
  return ok ? 1 : 0;
}

void CStream::ResolveMembers() {
  size_t count = 0;
  for (const CMemberLink& link : m_kLinks) count += link.m_kMembers.size();
  m_kTargets.clear();
  m_kTargets.reserve(count);
  for (CMemberLink& link : m_kLinks) {
    link.m_uiFirstTarget = m_kTargets.size();
    for (CObject* id : link.m_kMembers)
      m_kTargets.push_back(id ? m_kIds.Find(reinterpret_cast<uintptr_t>(id)) : CIdTable::NONE);
    link.m_bResolved = true;
  }
}

bool CStream::CheckGraph() {
  // One depth-first search over the records gives every subtree its height
  // and the number of objects one walk of it visits (a shared child once per
  // path to it). A cycle, a chain deeper than MAX_DEPTH or top-level objects
  // that expand past MAX_VISITS fail the load before anything is linked.
  const size_t n = m_kLinks.size();
  std::vector<int> height(n, 0);  // 0: not reached yet, -1: on the current path
  std::vector<uint64_t> visits(n, 0);
  auto add = [](uint64_t a, uint64_t b) { return std::min(a + b, MAX_VISITS + 1); };
  struct CFrame {
    uint32_t record;
    size_t next;
    int best;
    uint64_t visits;
  };
  std::vector<CFrame> path;
  uint64_t total = 0;
  for (uint32_t root = 0; root < n; ++root) {
    if (height[root] == 0) {
      height[root] = -1;
      path.push_back({root, 0, 0, 1});
    }
    while (!path.empty()) {
      CFrame& f = path.back();
      const CMemberLink& link = m_kLinks[f.record];
      if (f.next < link.m_kMembers.size()) {
        uint32_t child = m_kTargets[link.m_uiFirstTarget + f.next++];
        if (child == CIdTable::NONE) continue;
        int h = height[child];
        if (h < 0) {
          Fail("reference cycle");
          return false;
        }
        // An explored subtree adds its whole height to the current path.
        if (static_cast<int>(path.size()) + std::max(h, 1) > MAX_DEPTH) {
          Fail("references nested too deep");
          return false;
        }
        if (h > 0) {
          f.best = std::max(f.best, h);
          f.visits = add(f.visits, visits[child]);
          continue;
        }
        height[child] = -1;
        path.push_back({child, 0, 0, 1});
        continue;
      }
      const CFrame done = f;
      height[done.record] = done.best + 1;
      visits[done.record] = done.visits;
      path.pop_back();
      if (!path.empty()) {
        path.back().best = std::max(path.back().best, done.best + 1);
        path.back().visits = add(path.back().visits, done.visits);
      }
    }
    if (!m_kLinks[root].m_bTopLevel) continue;
    total = add(total, visits[root]);
    if (total > MAX_VISITS) {
      char what[160];
      std::snprintf(what, sizeof(what),
                    "graph too large: more than %llu object visits by the top-level objects "
                    "up to record %u (ID 0x%llx)",
                    static_cast<unsigned long long>(MAX_VISITS), root,
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_kLinks[root].m_pkId)));
      Fail(what);
      return false;
    }
  }
  return true;
}

void CStream::LinkAll() {
  // In ascending order of saved ID (records are often in that order already).
  const auto n = static_cast<uint32_t>(m_kLinks.size());
  auto id = [this](uint32_t k) { return reinterpret_cast<uintptr_t>(m_kLinks[k].m_pkId); };
  std::vector<std::pair<uintptr_t, uint32_t>> order;
  for (uint32_t k = 1; k < n && order.empty(); ++k) {
    if (id(k - 1) <= id(k)) continue;
    order.reserve(n);
    for (uint32_t i = 0; i < n; ++i) order.emplace_back(id(i), i);
    std::sort(order.begin(), order.end());
  }
  for (uint32_t k = 0; k < n && !m_bError; ++k) {
    CMemberLink& link = m_kLinks[order.empty() ? k : order[k].second];
    link.m_iIndex = 0;
    link.m_pkObject->Link(*this, &link);
  }
}

void CStream::ReleaseLoaded(bool abort) {
  // Held across the clean-up, so that what nothing else holds (records no
  // other object references, or everything after a failure) is freed. The
  // records are read again for the release (an object's destructor does not
  // touch them), so that this allocates nothing.
  for (const CMemberLink& link : m_kLinks)
    if (link.m_pkObject) link.m_pkObject->IncrementReferences();
  if (abort) RemoveAll();
  for (const CMemberLink& link : m_kLinks)
    if (link.m_pkObject) link.m_pkObject->DecrementReferences();
  ClearRegistration();
}

void CStream::EndLoad(bool ok) {
  ReleaseLoaded(!ok);
  m_pcData = nullptr;
  m_iSize = m_iPosition = 0;
  m_bError = false;
  m_pkLoaded.reset();
}

int CStream::Load(const char* data, int length, int start) {
  RemoveAll();
  ClearRegistration();
  if (start == 0) m_kVersion = CVersion(CVersion::MAJOR, CVersion::MINOR);
  m_bWriting = false;
  m_bError = false;
  m_pcData = const_cast<char*>(data);
  m_iSize = length;
  m_iPosition = start;
  if (length < 0 || start < 0 || start > length || (!data && length > 0)) Fail("bad data range");
  // An exception part way (out of memory) frees what was built, as a failed
  // load does, on its way to the caller.
  struct CUnwind {
    CStream* stream;
    ~CUnwind() {
      if (stream) stream->EndLoad(false);
    }
  } unwind{this};

  std::string className, lastClass;
  FactoryFunction factory = nullptr;  // of lastClass
  while (!m_bError && m_iPosition < m_iSize) {
    ReadDynamicString(className);
    bool top = className == ROOT_MARKER;
    if (top) ReadDynamicString(className);
    if (m_bError) break;
    if (!factory || className != lastClass) {
      factory = nullptr;
      if (!className.empty() && CObject::ms_pkFactory) {
        auto it = CObject::ms_pkFactory->find(className);
        if (it != CObject::ms_pkFactory->end()) factory = it->second;
      }
      lastClass = className;
    }
    if (!factory) {
      Fail("unknown class");
      break;
    }
    CObject* object = factory(*this);
    if (object && (m_kLinks.empty() || m_kLinks.back().m_pkObject != object)) {
      CPointer<CObject> drop(object);  // not created through CStream::Create
      object = nullptr;
    }
    if (!object) {
      Fail("class cannot be created");
      break;
    }
    m_kLinks.back().m_bTopLevel = top;
    if (top) {  // created by this load, so not in the list yet
      object->IncrementReferences();
      m_kTopLevel.push_back(object);
    }
  }
  if (!m_bError) ResolveMembers();
  if (!m_bError) CheckGraph();
  if (!m_bError) LinkAll();
  bool ok = !m_bError;
  unwind.stream = nullptr;
  EndLoad(ok);
  return ok ? 1 : 0;
}

std::shared_ptr<char> CStream::ReadShared(int64_t count) {
  if (m_bError) return nullptr;
  if (count < 0 || count > Remaining()) {
    Fail("data truncated");
    return nullptr;
  }
  if (count == 0) return nullptr;
  const char* at = m_pcData + m_iPosition;
  std::shared_ptr<char> out;
  if (m_pkLoaded && m_pcData == m_pkLoaded.get() && count >= SHARED_SLICE_MIN) {
    out = std::shared_ptr<char>(m_pkLoaded, m_pkLoaded.get() + (at - m_pcData));
  } else {
    out.reset(new (std::nothrow) char[static_cast<size_t>(count)], std::default_delete<char[]>());
    if (!out) {
      Fail("out of memory");
      return nullptr;
    }
    std::memcpy(out.get(), at, static_cast<size_t>(count));
  }
  m_iPosition += static_cast<int>(count);
  return out;
}

int CStream::Load(const char* path) {
  if (!path) return 0;
  SetPathPrefix(m_pcPath, path);
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Not blocking on a FIFO put in its place meanwhile; the size is the opened file's.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16 || st.st_size > INT32_MAX) {
    ::close(fd);
    return 0;
  }
  // Read once into the block that loaded objects keep slices of.
  size_t size = static_cast<size_t>(st.st_size);
  std::shared_ptr<char> bytes(new (std::nothrow) char[size], std::default_delete<char[]>());
  size_t got = 0;
  while (bytes && got < size) {
    ssize_t n = ::read(fd, bytes.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!bytes || got < 16) return 0;

  char header[CVersion::LENGTH + 1] = {};
  std::memcpy(header, bytes.get(), std::min<size_t>(got, CVersion::LENGTH));
  bool terminated = got >= static_cast<size_t>(CVersion::LENGTH) && header[CVersion::LENGTH - 1] == '\0';
  m_kVersion = terminated ? CVersion(header) : CVersion();
  if (!m_kVersion.IsValid()) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CStream: Vorn loading failed due to invalid version (%d)",
           m_kVersion.GetCombined());
    return 0;
  }
  m_pkLoaded = bytes;
  int ok = Load(bytes.get(), static_cast<int>(got), CVersion::LENGTH);
  m_pkLoaded.reset();
  return ok;
}

}  // namespace QV
