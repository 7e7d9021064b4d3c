/*
 * Records a memory import and repeats it at replay along one of two paths, chosen by the recorded
 * properties. If they name a dma-buf, the descriptor bound to the recorded address is imported;
 * otherwise the recorded memory is resolved as a handle. Both paths rebuild a terminated property
 * list first, and Run publishes the result under the recorded memory object.
 */
#include "cl/CLImportMemory.h"

#include "DynamicData.h"
#include "cl/CLCreateBuffer.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Index of the terminator of `count` values: the first key (even index) that
// is 0 or negative, or the end of the values.
size_t TerminatorIndex(const int64_t* values, size_t count) {
  // Steps over key and value pairs, so a 0 in a value position does not end the list. An odd count
  // with no terminator ends one past the count: {5, 6, 7} gives 4.
  size_t i = 0;
  while (i < count && values[i] > 0) i += 2;
  return i;
}

bool HoldsDMAType(const int64_t* values, size_t count) {
  const size_t end = TerminatorIndex(values, count);
  // The test against count is needed as well as the one against end: for {5, 6, 7} end is 4, and i
  // = 2 would otherwise read values[3].
  for (size_t i = 0; i + 1 < end && i + 1 < count; i += 2)
    if (values[i] == CL_IMPORT_TYPE_ARM && values[i + 1] == CL_IMPORT_TYPE_DMA_BUF_ARM) return true;
  return false;
}

// The values up to and including the terminator, which a loaded list may
// lack (its missing values then become 0), so the call reads no further.
std::vector<int64_t> TerminatedList(const std::vector<int64_t>& values) {
  std::vector<int64_t> list(values.begin(), values.end());
  // Trims or pads as needed: {5, 6, 0, 9} becomes {5, 6, 0}, and {5, 6, 7} becomes {5, 6, 7, 0,
  // 0}.
  list.resize(TerminatorIndex(values.data(), values.size()) + 1, 0);
  return list;
}

}  // namespace

size_t CCLImportMemory::GetPropertyCount(const cl_import_properties_arm* properties) {
  if (!properties) return 0;
  // No length bounds this walk, so the caller's list must have a terminator. {5, 6, 0} stops at
  // index 2 and counts 3.
  size_t i = 0;
  while (properties[i] > 0) i += 2;
  return i + 1;
}

bool CCLImportMemory::IsImportDMA(const cl_import_properties_arm* properties) {
  return properties && HoldsDMAType(properties, GetPropertyCount(properties));
}

int CCLImportMemory::Record(cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties,
                            void* memory, size_t size, cl_mem result) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_flags = flags;
  // NULL counts 0 while a list holding just a terminator counts 1, so at replay an empty vector
  // stands for NULL.
  CLRecordList(m_kProperties, properties, GetPropertyCount(properties));
  m_memory = memory;
  m_size = size;
  m_clMem = result;
  CLRecordMemObject(result);
  return QV_STATUS_OK;
}

bool CCLImportMemory::ImportDescriptor(CCLRun& run, cl_context context, cl_mem& mem) const {
  // The entry holds the bound descriptor and its protected flag by value (its
  // dynamic data may be gone); the messages show the recorded address.
  int type = 0;
  void* value = nullptr;
  // Starts negative so that an unbound address is logged as -1.
  int fd = -1;
  const bool bound = QVResMap_Find(run.Context(), m_memory, &value, &type, RES_KIND_FD);
  if (bound) fd = CDynamicData::EntryDescriptor(value);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLImportMemory: fd(%p, %d), tag(%d)", m_memory, fd, type);
  if (!bound || fd < 0) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "CCLImportMemory: fd(%p, %d) is null", m_memory, fd);
    mem = nullptr;
    // A missing descriptor is not a failure: Run goes on and publishes a null memory object.
    return true;
  }
  std::vector<int64_t> properties = TerminatedList(m_kProperties);
  if (type & 1) {
    // The terminator has to go before the new pair is added, or the call would stop ahead of it. A
    // list of 3 values becomes 5: one pair, the protected pair and a new terminator.
    properties.pop_back();
    properties.insert(properties.end(), {CL_IMPORT_TYPE_PROTECTED_ARM, 1, 0});
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLImportMemory: Fd - [SecureMode] add PROTECTED properties, total size %d",
           static_cast<int>(properties.size()));
  }
  cl_int err = CL_SUCCESS;
  // The call takes the descriptor by address, so it gets the local copy and not m_memory, which is
  // a record-time address.
  mem = QV::clImportMemoryARM(context, m_flags, properties.data(), &fd, static_cast<size_t>(m_size), &err);
  return run.Check(err, "clImportMemoryARM");
}

int CCLImportMemory::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  const size_t count = m_kProperties.size();
  QV_LOG(QV_LEVEL_INFO, nullptr,
         "CCLImportMemory:     \n             \t context         (%p, %p)     \n             \t flags           (0x%jx)      \n             \t properties type (%x, %x)     \n             \t properties size (%d)         \n             \t memory          (%p)         \n             \t size            (%zu)        \n             \t clMem           (%p)         \n",
         static_cast<void*>(m_context), static_cast<void*>(liveContext), static_cast<uintmax_t>(m_flags),
         static_cast<unsigned>(count > 0 ? m_kProperties[0] : 0), static_cast<unsigned>(count > 1 ? m_kProperties[1] : 0),
         static_cast<int>(count), m_memory, static_cast<size_t>(m_size), static_cast<void*>(m_clMem));

  cl_mem mem = nullptr;
  if (HoldsDMAType(m_kProperties.data(), count)) {
    if (!ImportDescriptor(run, liveContext, mem)) return run.Status();
  } else {
    void* memory = run.Handle(m_memory, "ptr");
    if (run.Failed()) return run.Status();
    std::vector<int64_t> properties;
    // An empty list must stay empty here, since TerminatedList would turn it into {0} and the call
    // would no longer receive NULL.
    if (!m_kProperties.empty()) properties = TerminatedList(m_kProperties);
    cl_int err = CL_SUCCESS;
    mem = QV::clImportMemoryARM(liveContext, m_flags, properties.empty() ? nullptr : properties.data(), memory,
                                static_cast<size_t>(m_size), &err);
    if (!run.Check(err, "clImportMemoryARM")) return run.Status();
  }
  run.Publish(m_clMem, mem, 1);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLImportMemory: clmem(%p, %p)", static_cast<void*>(m_clMem),
         static_cast<void*>(mem));
  return QV_STATUS_OK;
}

// The properties are left out of these fields; Run's info message shows their first pair and their
// count.
void CCLImportMemory::LogFields(CJsonLog& log) const {
  log.Log("m_context", "%p", static_cast<void*>(m_context));
  log.Log("m_flags  ", "0x%jx", static_cast<uintmax_t>(m_flags));
  log.Log("m_memory ", "%p", m_memory);
  log.Log("m_size   ", "%d", static_cast<int>(static_cast<uint32_t>(m_size)));
  log.Log("m_clMem  ", "%p", static_cast<void*>(m_clMem));
}

}  // namespace QV
