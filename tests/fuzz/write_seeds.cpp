// Writes the seed corpus of the fuzz targets into the directory given as the
// only argument: the body of each round-trip sample saved alone (every
// streamable class), then an application recorded through the library's own
// entry points on the test platform library in fabricated mode, as init,
// execute and end programs under one root.
#include <CL/cl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CraftedBodies.h"
#include "Object.h"
#include "Program.h"
#include "Samples.h"
#include "StreamTestUtil.h"
#include "cl/OpenCL.h"
#include "FuzzCommon.h"
#include "vorn/vorn.h"

namespace {

// Set once by main before the first Write, which puts it in front of each file name.
std::string g_kDirectory;

// An empty body is reported before the file is opened. The stream is tested once after the write,
// which also catches a failed open, since a stream that did not open stays in the failed state.
void Write(const std::string& name, const std::vector<char>& body) {
  if (body.empty()) vorn_fuzz::Finding("a seed does not save");
  std::ofstream out(g_kDirectory + "/" + name, std::ios::binary);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  if (!out) vorn_fuzz::Finding("a seed cannot be written");
}

// Takes both the library's statuses and OpenCL error codes, so it relies on CL_SUCCESS and
// QV_STATUS_OK having the same value.
void Check(const char* what, int status) {
  if (status == QV_STATUS_OK) return;
  std::fprintf(stderr, "%s: %d\n", what, status);
  vorn_fuzz::Finding("recording the seed application failed");
}

// The parameter order fixes the indices used with clSetKernelArg below: 0 is in, 1 is out and 2 is
// the float a.
const char* const kSource = "__kernel void affine(__global const float* in, __global float* out, float a) {\n"
                            "  size_t i = get_global_id(0);\n"
                            "  out[i] = a * in[i];\n"
                            "}\n";

// The application, recorded into the three stage programs.
void RecordApplication(QVProgram* init, QVProgram* exec, QVProgram* end) {
  // Static, so the addresses handed to the recorded calls stay valid after this function returns;
  // the programs are saved only then. Each array is 64 floats, 256 bytes where a float takes 4.
  static float in[64], out[64];
  const size_t size = sizeof(in);
  cl_int err = CL_SUCCESS;
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  // Calls made between a push and its pop go into the pushed program, so each stage pops before
  // the next one pushes.
  Check("push init", Vorn_TreeNodePushStack(init));
  Check("clGetPlatformIDs", clGetPlatformIDs(1, &platform, nullptr));
  Check("clGetDeviceIDs", clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr));
  cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  Check("clCreateContext", err);
  cl_command_queue queue = clCreateCommandQueue(context, device, 0, &err);
  Check("clCreateCommandQueue", err);
  cl_mem bufIn = clCreateBuffer(context, CL_MEM_READ_ONLY, size, nullptr, &err);
  Check("clCreateBuffer", err);
  // Unlike bufIn, this buffer is created over host memory, so the seed holds both forms of
  // clCreateBuffer.
  cl_mem bufOut = clCreateBuffer(context, CL_MEM_WRITE_ONLY | CL_MEM_USE_HOST_PTR, size, out, &err);
  Check("clCreateBuffer", err);
  const char* source = kSource;
  cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  Check("clCreateProgramWithSource", err);
  Check("clBuildProgram", clBuildProgram(program, 1, &device, "", nullptr, nullptr));
  cl_kernel kernel = clCreateKernel(program, "affine", &err);
  Check("clCreateKernel", err);
  const float a = 2.0f;
  Check("clSetKernelArg", clSetKernelArg(kernel, 0, sizeof bufIn, &bufIn));
  Check("clSetKernelArg", clSetKernelArg(kernel, 1, sizeof bufOut, &bufOut));
  Check("clSetKernelArg", clSetKernelArg(kernel, 2, sizeof a, &a));
  Check("pop init", Vorn_TreeNodePopStack());

  // The tensors use the same addresses and sizes as the write and the read below, and are attached
  // before those commands are recorded.
  Check("input tensor", Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_INPUT, 0, in, size));
  Check("output tensor", Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_OUTPUT, 0, out, size));
  Check("push exec", Vorn_TreeNodePushStack(exec));
  cl_event written = nullptr;
  // The write does not block, so the kernel waits on its event. This also puts an event dependency
  // between two commands into the seed.
  Check("clEnqueueWriteBuffer", clEnqueueWriteBuffer(queue, bufIn, CL_FALSE, 0, size, in, 0, nullptr, &written));
  // One work item for each of the 64 floats, so the kernel's index stays inside both arrays.
  const size_t global = 64;
  Check("clEnqueueNDRangeKernel",
        clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 1, &written, nullptr));
  Check("clEnqueueReadBuffer", clEnqueueReadBuffer(queue, bufOut, CL_TRUE, 0, size, out, 0, nullptr, nullptr));
  Check("clFinish", clFinish(queue));
  Check("clReleaseEvent", clReleaseEvent(written));
  Check("pop exec", Vorn_TreeNodePopStack());

  Check("push end", Vorn_TreeNodePushStack(end));
  // The kernel, program, buffers and queue go before the context they were created from. The
  // results of these releases are not checked.
  clReleaseKernel(kernel);
  clReleaseProgram(program);
  clReleaseMemObject(bufIn);
  clReleaseMemObject(bufOut);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
  Check("pop end", Vorn_TreeNodePopStack());
}

void WriteApplication() {
  // Must come before the load, because the test platform library reads its environment variables
  // in its constructor.
  setenv("VORN_TESTCL_FABRICATE", "1", 1);
  if (!QV::CLSymbols::get().load(VORN_FUZZ_TESTCL)) vorn_fuzz::Finding("the test platform library does not load");
  QVProgram *root = nullptr, *init = nullptr, *exec = nullptr, *end = nullptr;
  Check("create", Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &root));
  Check("create", Vorn_TreeNodeCreate(QV_PROGRAM_INIT, &init));
  Check("create", Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &exec));
  Check("create", Vorn_TreeNodeCreate(QV_PROGRAM_END, &end));
  // Gives up the reference from creation once the stage hangs under root. The stage pointers are
  // still used below, so from here on they depend on root keeping them alive.
  for (QVProgram* stage : {init, exec, end}) {
    Check("attach", Vorn_TreeNodeAttachNode(root, reinterpret_cast<QVCommand*>(stage)));
    Vorn_TreeNodeRelease(stage);
  }
  RecordApplication(init, exec, end);
  // Catches a run where the OpenCL calls succeed but do not reach the programs. The init stage
  // makes 12 OpenCL calls and the execute stage 5, so the limits of 10 and 4 leave a little room.
  if (init->GetCommandCount() < 10 || exec->GetCommandCount() < 4)
    vorn_fuzz::Finding("the seed application was not recorded");
  // Only root is passed; the three stages are reached through it. It is released after the save.
  Write("application", vorn_test::SaveBody({root}));
  Vorn_TreeNodeRelease(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argv[0]);
    return 2;
  }
  g_kDirectory = argv[1];
  vorn_fuzz::Quiet();
  // The samples run on the system's platform, before the test platform
  // library takes its place.
  QV::CLSymbols::get().load_default();
  // Each sample is built by its factory only when its turn comes, and the smart pointer holds it
  // until its body is written.
  for (const auto& sample : vorn_test::Samples()) {
    QV::CPointer<QV::CObject> object(sample.second());
    Write("sample-" + sample.first, vorn_test::SaveBody({object.Get()}));
  }
  WriteApplication();
  // Small bodies that ask for much work: a dump or a copy that must stay bounded.
  Write("shared-chain", vorn_test::SharedChainBody(20));
  Write("quadratic-copy", vorn_test::QuadraticCopyBody(size_t{1} << 16));
  Write("zero-stride-copy-last-byte", vorn_test::ZeroStrideCopyBody());
  return 0;
}
