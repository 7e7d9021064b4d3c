/*
 * Replays a buffer creation along one of two paths. If the recorded host pointer lies in a bound
 * range, the buffer is created on that memory. If not, and the context has callbacks to allocate
 * and free a descriptor, a client descriptor is fetched, imported as the buffer and handed back.
 * Both paths publish the result under the recorded handle, but only an imported one gets type 1,
 * which CCLRun::External tests later. Recording also enters the new handle in the global memory
 * map.
 */
#include "cl/CLCreateBuffer.h"

#include <vector>

#include "ContextGlobal.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Flags an import does not take: CL_MEM_ALLOC_HOST_PTR, CL_MEM_COPY_HOST_PTR.
const uint64_t kHostAllocationFlags = CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;

}  // namespace

void CLRecordMemObject(cl_mem memory) {
  // A failed clCreateBuffer gives a null handle, which must not become a key of the map.
  if (!memory) return;
  CContextGlobal::GetInstance().WithMemMap([memory](CResourceMap& map) { QVResMap_Set(&map, memory, memory); });
}

int CCLCreateBuffer::Record(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr,
                            cl_mem result) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_flags = flags;
  m_size = size;
  m_ptr = host_ptr;
  m_clMem = result;
  CLRecordMemObject(result);
  return QV_STATUS_OK;
}

int CCLCreateBuffer::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  // The whole buffer must lie in the bound range it is created on.
  void* host = QVBufMap_Get(context, m_ptr, static_cast<size_t>(m_size));
  if (!host) {
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: ptr(%p, nullptr) is null", m_ptr);
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: WORKING_MEMORY");
    const CFunc4Fd& callbacks = context->GetFunc4Fd();
    // Both callbacks are needed, as a descriptor that can't be given back must not be taken.
    // Without them the code goes on with a null host pointer: that suits flags that use no host
    // memory, while CL_MEM_USE_HOST_PTR or CL_MEM_COPY_HOST_PTR makes the driver return
    // CL_INVALID_HOST_PTR.
    if (callbacks.alloc_func && callbacks.free_func) return RunDescriptor(run, liveContext);
  }

  cl_int err = CL_SUCCESS;
  cl_mem mem = QV::clCreateBuffer(liveContext, m_flags, static_cast<size_t>(m_size), host, &err);
  if (!run.Check(err, "clCreateBuffer")) return run.Status();
  run.Publish(m_clMem, mem);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: clmem(%p, %p)", static_cast<void*>(m_clMem),
         static_cast<void*>(mem));
  return QV_STATUS_OK;
}

int CCLCreateBuffer::RunDescriptor(CCLRun& run, cl_context context) {
  // A copy: the callbacks stay valid even if one of them replaces them.
  const CFunc4Fd callbacks = run.Context()->GetFunc4Fd();
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: Fd - alloc_func");
  const int fd = callbacks.alloc_func(static_cast<uint32_t>(m_size), callbacks.user);
  if (fd < 0)
    run.Fail(QV_STATUS_CL_CALL_FAILED, "alloc fd(%d) is fail", fd);
  else
    ImportDescriptor(run, callbacks, context, fd);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: Fd - free_func");
  callbacks.free_func(fd, callbacks.user);
  // ImportDescriptor returns nothing; its failure reaches the caller through the status held in
  // run.
  return run.Status();
}

void CCLCreateBuffer::ImportDescriptor(CCLRun& run, const CFunc4Fd& callbacks, cl_context context, int fd) {
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: Fd - is_protected_func");
  // Without the callback a descriptor is not protected.
  const bool isProtected = callbacks.is_protected_func && callbacks.is_protected_func(fd, callbacks.user);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: Fd - clImportMemoryARM");
  // Key and value pairs, closed by a single 0 further down. An ordinary import passes 3 values, a
  // protected one 5; the logged size adds 1 to the 4 present because the 0 is not yet in.
  std::vector<cl_import_properties_arm> properties = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM};
  if (isProtected) {
    properties.insert(properties.end(), {CL_IMPORT_TYPE_PROTECTED_ARM, 1});
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: Fd - [SecureMode] add PROTECTED properties, total size %d",
           static_cast<int>(properties.size() + 1));
  }
  properties.push_back(0);

  int descriptor = fd;
  cl_int err = CL_SUCCESS;
  // The memory comes from the descriptor, so the driver must not be asked to allocate or copy:
  // CL_MEM_READ_WRITE with CL_MEM_ALLOC_HOST_PTR (1 | 16 = 17) is passed as 1. The import takes
  // the address of the descriptor, not its value.
  cl_mem mem = QV::clImportMemoryARM(context, m_flags & ~kHostAllocationFlags, properties.data(), &descriptor,
                                     static_cast<size_t>(m_size), &err);
  if (!run.Check(err, "clImportMemoryARM")) return;
  run.Publish(m_clMem, mem, 1);
  int type = 0;
  // Reads the type back from the map, so the log shows what later commands will find and not what
  // was just passed in.
  CLResMapGet(run.Context(), m_clMem, &type);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: fd(%d, %p)", fd, static_cast<void*>(&descriptor));
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateBuffer: clmem(%p, %p), tag(%u)", static_cast<void*>(m_clMem),
         static_cast<void*>(mem), static_cast<unsigned>(type));
}

void CCLCreateBuffer::LogFields(CJsonLog& log) const {
  log.Log("m_context", "%p", static_cast<void*>(m_context));
  log.Log("m_flags  ", "0x%jx", static_cast<uintmax_t>(m_flags));
  log.Log("m_size   ", "%d", static_cast<int>(static_cast<uint32_t>(m_size)));
  log.Log("m_ptr    ", "%p", m_ptr);
  log.Log("m_clMem  ", "%p", static_cast<void*>(m_clMem));
}

}  // namespace QV
