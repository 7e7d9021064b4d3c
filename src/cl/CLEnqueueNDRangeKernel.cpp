#include "cl/CLEnqueueNDRangeKernel.h"

#include "ContextGlobal.h"
#include "TraceSections.h"
#include "Utils.h"
#include "cl/CLProfileJob.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

using Sizes = CCLEnqueueNDRangeKernel::Sizes;

const size_t* SizesOrNull(const Sizes& sizes) {
  return sizes.empty() ? nullptr : sizes.data();
}

std::vector<std::string> FormatSizes(const Sizes& sizes) {
  std::vector<std::string> out;
  out.reserve(sizes.size());
  for (size_t size : sizes) out.push_back(Format("%zu", size));
  return out;
}

}  // namespace

int CCLEnqueueNDRangeKernel::Record(cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
                                    const size_t* global_work_offset,
                                    const size_t* global_work_size,
                                    const size_t* local_work_size,
                                    cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_kernel = kernel;
  m_uiWorkDim = work_dim;
  CLRecordList(m_kGlobalWorkOffset, global_work_offset, work_dim);
  CLRecordList(m_kGlobalWorkSize, global_work_size, work_dim);
  CLRecordList(m_kLocalWorkSize, local_work_size, work_dim);
  CLRecordList(m_kEventWaitList, event_wait_list, num_events_in_wait_list);
  m_event = event;
  m_kMemObjectsData.clear();

  m_program = nullptr;
  cl_int err = QV::clGetKernelInfo(kernel, CL_KERNEL_PROGRAM, sizeof(m_program), &m_program, nullptr);
  if (err != CL_SUCCESS) {
    m_program = nullptr;
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLEnqueueNDRangeKernel::Record: clGetKernelInfo is fail(%d)", err);
  }

  if (!CConfig::GetInstance().m_bDebugBitTrue.load()) return QV_STATUS_OK;
  QV::clFinish(queue);
  std::vector<cl_mem> memObjects;
  CContextGlobal::GetInstance().GetKernelMemObjects(kernel, memObjects);
  for (cl_mem memory : memObjects) {
    CPointer<CStaticData> data(new CStaticData);
    if (SaveMemObjectsData(queue, memory, data) == QV_STATUS_OK) m_kMemObjectsData.emplace_back(memory, data);
  }
  return QV_STATUS_OK;
}

int CCLEnqueueNDRangeKernel::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  cl_kernel kernel = run.Handle(m_kernel, "kernel");
  if (run.Failed()) return run.Status();

  auto wait = run.LiveList(m_kEventWaitList);
  if (run.Failed()) return run.Status();
  bool profile = CLProfiling();
  cl_event event;
  cl_int err = QV::clEnqueueNDRangeKernel(
      queue, kernel, m_uiWorkDim, SizesOrNull(m_kGlobalWorkOffset), SizesOrNull(m_kGlobalWorkSize),
      SizesOrNull(m_kLocalWorkSize), wait.Count(), wait.Data(), CLEventPlace(m_event, event, profile));
  if (!run.Check(err, "clEnqueueNDRangeKernel")) return run.Status();

  if (profile) {
    cl_program program = run.Handle(m_program, "program");
    if (run.Failed()) {
      // Nothing is published, so nothing else would ever release the event.
      if (event) QV::clReleaseEvent(event);
      return run.Status();
    }
    run.Profile(new CCLProfileKernelJob(m_program, program, m_kernel, kernel, event), m_event, event);
  }
  run.Publish(m_event, event);

  if (CConfig::GetInstance().m_bDebugBitTrue.load()) return CompareMemObjects(queue, context);
  return QV_STATUS_OK;
}

int CCLEnqueueNDRangeKernel::CompareMemObjects(cl_command_queue queue, CContextLocal* context) const {
  QV::clFinish(queue);
  for (const Snapshot& snapshot : m_kMemObjectsData) {
    CPointer<CStaticData> data(new CStaticData);
    if (SaveMemObjectsData(queue, CLResMapGet(context, snapshot.first), data) != QV_STATUS_OK) continue;
    if (data->GetDataSize() != snapshot.second->GetDataSize()) return QV_STATUS_SNAPSHOT_SIZE;
    int status = QVUtils_CompareAsFloat(reinterpret_cast<const float*>(data->GetData()),
                                        reinterpret_cast<const float*>(snapshot.second->GetData()),
                                        data->GetDataSize());
    if (status != QV_STATUS_OK) return status;
  }
  return QV_STATUS_OK;
}

void CCLEnqueueNDRangeKernel::Load(CStream& stream, CMemberLink* link) {
  CCLCommandT::Load(stream, link);
  // The driver reads work_dim values from every size list it is given.
  for (const Sizes* sizes : {&m_kGlobalWorkOffset, &m_kGlobalWorkSize, &m_kLocalWorkSize}) {
    if (!sizes->empty() && sizes->size() < m_uiWorkDim && !stream.HasError())
      stream.Fail("work sizes shorter than the work dimension");
  }
}

void CCLEnqueueNDRangeKernel::Link(CStream& stream, CMemberLink* link) {
  CCLCommandT::Link(stream, link);
  for (Snapshot& snapshot : m_kMemObjectsData) {
    snapshot.second = StreamLinkObject<CStaticData>(stream, link);
    if (!snapshot.second && !stream.HasError()) stream.Fail("unresolved snapshot reference");
  }
}

bool CCLEnqueueNDRangeKernel::RegisterUniqueObject(CStream& stream) {
  if (!CCLCommandT::RegisterUniqueObject(stream)) return false;
  // Each snapshot, whether or not an earlier one was registered already.
  for (const Snapshot& snapshot : m_kMemObjectsData)
    if (snapshot.second) snapshot.second->RegisterUniqueObject(stream);
  return true;
}

void CCLEnqueueNDRangeKernel::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue         ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_program          ", "%p", static_cast<void*>(m_program));
  log.Log("m_kernel           ", "%p", static_cast<void*>(m_kernel));
  log.Log("m_uiWorkDim        ", "%u", m_uiWorkDim);
  log.Log("m_kGlobalWorkOffset", FormatSizes(m_kGlobalWorkOffset));
  log.Log("m_kGlobalWorkSize  ", FormatSizes(m_kGlobalWorkSize));
  log.Log("m_kLocalWorkSize   ", FormatSizes(m_kLocalWorkSize));
  log.Log("m_kEventWaitList   ", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event            ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
