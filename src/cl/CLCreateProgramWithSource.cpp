#include "cl/CLCreateProgramWithSource.h"

#include "cl/CLBuildProgram.h"
#include "cl/CLCreateProgramWithBinary.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLCreateProgramWithSource::Record(cl_context context, cl_uint count, const char** strings,
                                       const size_t* lengths, cl_program program) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_string = (strings && count) ? strings[0] : nullptr;
  m_kSources.assign(strings ? count : 0, std::string());
  for (size_t i = 0; i < m_kSources.size(); ++i) {
    if (!strings[i]) continue;
    if (lengths && lengths[i])
      m_kSources[i].assign(strings[i], lengths[i]);
    else
      m_kSources[i] = strings[i];
  }
  m_program = program;
  return QV_STATUS_OK;
}

int CCLCreateProgramWithSource::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  std::vector<const char*> texts;
  std::vector<size_t> lengths;
  for (const std::string& source : m_kSources) {
    texts.push_back(source.c_str());
    lengths.push_back(source.size());
  }
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithSource(liveContext, static_cast<cl_uint>(texts.size()),
                                                     texts.empty() ? nullptr : texts.data(),
                                                     lengths.empty() ? nullptr : lengths.data(), &err);
  if (!run.Check(err, "clCreateProgramWithSource")) return run.Status();
  // A program recorded as 0 cannot be referred to by any later command.
  if (!m_program) {
    if (program) QV::clReleaseProgram(program);
    return QV_STATUS_OK;
  }
  run.Publish(m_program, program);
  return QV_STATUS_OK;
}

int CCLCreateProgramWithSource::UpdateCLCreateProgramWithBinary(CCLCreateProgramWithBinary* target) {
  auto fail = [](const char* query, cl_int err) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLCreateProgramWithSource: clGetProgramInfo %s is fail(%d)", query, err);
    return QV_STATUS_PROGRAM_INFO_FAILED;
  };
  if (!m_program) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLCreateProgramWithSource: m_program(%p) is null",
           static_cast<void*>(m_program));
    return QV_STATUS_PROGRAM_INFO_FAILED;
  }
  std::vector<cl_device_id> devices;
  const char* query = nullptr;
  cl_int err = CLGetProgramDevices(m_program, devices, query);
  if (err != CL_SUCCESS) return fail(query, err);
  const size_t n = devices.size();
  std::vector<size_t> sizes(n);
  err = QV::clGetProgramInfo(m_program, CL_PROGRAM_BINARY_SIZES, n * sizeof(size_t), n ? sizes.data() : nullptr,
                             nullptr);
  if (err != CL_SUCCESS) return fail("CL_PROGRAM_BINARY_SIZES", err);
  std::vector<std::vector<unsigned char>> buffers(n);
  std::vector<unsigned char*> addresses(n);
  for (size_t i = 0; i < n; ++i) {
    buffers[i].resize(sizes[i]);
    addresses[i] = buffers[i].data();
  }
  err = QV::clGetProgramInfo(m_program, CL_PROGRAM_BINARIES, n * sizeof(unsigned char*),
                             n ? addresses.data() : nullptr, nullptr);
  if (err != CL_SUCCESS) return fail("CL_PROGRAM_BINARIES", err);
  std::vector<const unsigned char*> binaries(addresses.begin(), addresses.end());
  return target->Record(m_context, static_cast<cl_uint>(n), n ? devices.data() : nullptr,
                        n ? sizes.data() : nullptr, n ? binaries.data() : nullptr, m_program);
}

void CCLCreateProgramWithSource::LogFields(CJsonLog& log) const {
  log.Log("m_context", "%p", static_cast<void*>(m_context));
  log.Log("m_string ", "%p", static_cast<const void*>(m_string));
  log.Log("m_program", "%p", static_cast<void*>(m_program));
}

}  // namespace QV
