#include "cl/CLPrepareMemoryCopy.h"

#include <string>

#include "LogFile.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

constexpr int kVectorSize = 4;

// Copies a strided block of copyLength-byte elements. Strides are in bytes
// for the axes C (x), W (y), H (z), N (w); x, y, z are the work items, w is
// looped over. VEC_SIZE, when defined, moves each element in vectors of that
// many chars, then the bytes that are left.
const char kKernelCode[] = R"CLC(#pragma OPENCL EXTENSION cl_arm_printf : enable

#define VLOAD_STR(size) vload##size
#define VLOAD(size) VLOAD_STR(size)
#define VSTORE_STR(size) vstore##size
#define VSTORE(size) VSTORE_STR(size)

__kernel void memory_stride_copy(__global char* Dst, __global const char* Src,
                                 uint copyLength, uint4 dstStride, uint4 srcStride,
                                 uint4 dimension) {
  const int i0 = (int)get_global_id(0);
  const int i1 = (int)get_global_id(1);
  const int i2 = (int)get_global_id(2);
  for (int n = 0; n < (int)dimension.w; n++) {
    const int srcIndex = i0 * (int)srcStride.x + i1 * (int)srcStride.y +
                         i2 * (int)srcStride.z + n * (int)srcStride.w;
    const int dstIndex = i0 * (int)dstStride.x + i1 * (int)dstStride.y +
                         i2 * (int)dstStride.z + n * (int)dstStride.w;
    __global const char* src = Src + srcIndex;
    __global char* dst = Dst + dstIndex;
#ifdef VEC_SIZE
    const int vectors = (int)(copyLength / VEC_SIZE);
    for (int k = 0; k < vectors; k++) {
      VSTORE(VEC_SIZE)(VLOAD(VEC_SIZE)(k, src), k, dst);
    }
    if (copyLength % VEC_SIZE != 0) {
      for (int b = vectors * VEC_SIZE; b < (int)copyLength; b++) {
        dst[b] = src[b];
      }
    }
#else
    for (int b = 0; b < (int)copyLength; b++) {
      dst[b] = src[b];
    }
#endif
    /*
    if (i0 == 0 && i1 == 0 && i2 == 0) {
      printf("memory_stride_copy n %d src %d dst %d length %u\n", n, srcIndex, dstIndex,
             copyLength);
    }
    */
  }
}
)CLC";

}  // namespace

const char* CCLPrepareMemoryCopy::GetCLKernelCode() { return kKernelCode; }

namespace {

// Whether the replay already holds a copy kernel it built in `liveContext`
// under `recorded`.
bool HoldsKernelOf(CContextLocal* context, cl_kernel recorded, cl_context liveContext) {
  const CResourceMap::_Data* entry =
      context ? context->GetResMap().Find(detail::HandleValue(recorded), RES_KIND_KERNEL) : nullptr;
  if (!entry || !entry->owned || entry->kind != RES_KIND_KERNEL || !entry->handle) return false;
  cl_context owner = nullptr;
  return QV::clGetKernelInfo(static_cast<cl_kernel>(entry->handle), CL_KERNEL_CONTEXT, sizeof(owner), &owner,
                             nullptr) == CL_SUCCESS &&
         owner == liveContext;
}

void ReleaseProgram(cl_program program) {
  if (!program) return;
  cl_int err = QV::clReleaseProgram(program);
  if (err != CL_SUCCESS)
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLPrepareMemoryCopy: clReleaseProgram is fail(%d)", err);
}

}  // namespace

int CCLPrepareMemoryCopy::Record(cl_context context, cl_uint num_devices,
                                 const cl_device_id* devices, cl_kernel kernel) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_num_devices = num_devices;
  CLRecordList(m_devices, num_devices ? devices : nullptr, num_devices);
  m_kernel = kernel;
  return QV_STATUS_OK;
}

int CCLPrepareMemoryCopy::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();
  // Built once per replay and live context: the kernel belongs to the replay,
  // which releases it with its other objects.
  if (HoldsKernelOf(context, m_kernel, liveContext)) return QV_STATUS_OK;
  // A device count beyond the recorded list finds its first missing entry null.
  std::vector<cl_device_id> devices = run.Devices(m_devices, m_num_devices, "deviceIDs", true);
  if (run.Failed()) return run.Status();
  QV_LOG(QV_LEVEL_INFO, nullptr,
         "CCLPrepareMemoryCopy \n                 \t context     (%p, %p)         \n"
         "                 \t num_devices (%d)             \n"
         "                 \t devices[0]  (%p, %p)         \n",
         static_cast<void*>(m_context), static_cast<void*>(liveContext), m_num_devices,
         static_cast<void*>(devices.empty() ? nullptr : m_devices[0]),
         static_cast<void*>(devices.empty() ? nullptr : devices[0]));

  const char* source = GetCLKernelCode();
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithSource(liveContext, 1, &source, nullptr, &err);
  if (!run.Check(err, "clCreateProgramWithSource")) {
    ReleaseProgram(program);
    return run.Status();
  }

  std::string options = Format("-DVEC_SIZE=%d", kVectorSize);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLPrepareMemoryCopy: clBuildProgram compile options(%s)",
         options.c_str());
  err = QV::clBuildProgram(program, static_cast<cl_uint>(devices.size()),
                           devices.empty() ? nullptr : devices.data(), options.c_str(), nullptr,
                           nullptr);
  if (!run.Check(err, "clBuildProgram")) {
    size_t size = 0;
    if (!devices.empty() &&
        QV::clGetProgramBuildInfo(program, devices[0], CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) ==
            CL_SUCCESS &&
        size > 0) {
      std::string text(size, '\0');
      if (QV::clGetProgramBuildInfo(program, devices[0], CL_PROGRAM_BUILD_LOG, size, &text[0],
                                    nullptr) == CL_SUCCESS)
        QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLPrepareMemoryCopy: CL_PROGRAM_BUILD_LOG is %s",
               text.c_str());
    }
    ReleaseProgram(program);
    return run.Status();
  }

  cl_kernel kernel = QV::clCreateKernel(program, "memory_stride_copy", &err);
  // The kernel holds the program for as long as it lives.
  ReleaseProgram(program);
  if (!run.Check(err, "clCreateKernel")) return run.Status();
  if (!m_kernel) {
    QV::clReleaseKernel(kernel);  // published nowhere: nothing could launch it
    return QV_STATUS_OK;
  }
  run.Publish(m_kernel, kernel);
  return QV_STATUS_OK;
}

void CCLPrepareMemoryCopy::LogFields(CJsonLog& log) const {
  log.Log("m_context    ", "%p", static_cast<void*>(m_context));
  log.Log("m_num_devices", "%d", m_num_devices);
  log.Log("m_devices    ", CLFormatHandles(m_devices));
  log.Log("m_kernel     ", "%p", static_cast<void*>(m_kernel));
}

}  // namespace QV
