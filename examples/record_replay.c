/* Record once, replay many times.
 *
 * The application below drives a small OpenCL kernel (out = a * in + b, with
 * the constants a = 2 and b = 1 uploaded at set-up) while Vorn records:
 * set-up calls into an initialisation program, the per-frame calls into an
 * execution program whose input and output are tensors, the releases into an
 * end program. The constants are attached as static data before the call
 * that uploads them, so the file carries their bytes. The programs are saved
 * to a file, loaded into a new handle, set up once, run again and again on
 * fresh host buffers and torn down, without the application's OpenCL code.
 *
 *   record_replay [file]           record into file, then replay it
 *                                  (default: record_replay.vorn)
 *   record_replay --replay file    replay a saved file only
 */
#include <CL/cl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorn/vorn.h"

#define N 1024

static const char* kSource =
    "__kernel void affine(__global const float* in, __constant float* ab, __global float* out) {\n"
    "  size_t i = get_global_id(0);\n"
    "  out[i] = ab[0] * in[i] + ab[1];\n"
    "}\n";

/* Constant data of the application, uploaded once at set-up. */
static float kCoefficients[2] = {2.0f, 1.0f};

#define CHECK(what, expr)                                           \
  do {                                                              \
    int status_ = (int)(expr);                                      \
    if (status_ != 0) {                                             \
      fprintf(stderr, "%s failed (%d)\n", what, status_);           \
      exit(1);                                                      \
    }                                                               \
  } while (0)

/* The application's own OpenCL code, recorded while its programs are pushed. */
static void RecordApplication(QVProgram* init, QVProgram* exec, QVProgram* end, float* in,
                              float* out) {
  cl_platform_id platform;
  cl_device_id device;
  cl_int err = 0;
  size_t size = N * sizeof(float), global = N;

  CHECK("push init", Vorn_TreeNodePushStack(init));
  CHECK("clGetPlatformIDs", clGetPlatformIDs(1, &platform, NULL));
  CHECK("clGetDeviceIDs", clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, NULL));
  cl_context context = clCreateContext(NULL, 1, &device, NULL, NULL, &err);
  CHECK("clCreateContext", err);
  cl_command_queue queue = clCreateCommandQueue(context, device, 0, &err);
  CHECK("clCreateCommandQueue", err);
  cl_mem bufIn = clCreateBuffer(context, CL_MEM_READ_ONLY, size, NULL, &err);
  CHECK("clCreateBuffer", err);
  cl_mem bufOut = clCreateBuffer(context, CL_MEM_WRITE_ONLY, size, NULL, &err);
  CHECK("clCreateBuffer", err);
  /* The call below reads the constants from the application's memory, which
   * a replay does not have: their bytes go into the program first, as static
   * data, and the replay reads them from there. */
  CHECK("static data", Vorn_TreeNodeAttachStaticData(init, kCoefficients, sizeof kCoefficients));
  cl_mem bufAB = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof kCoefficients,
                                kCoefficients, &err);
  CHECK("clCreateBuffer", err);
  cl_program program = clCreateProgramWithSource(context, 1, &kSource, NULL, &err);
  CHECK("clCreateProgramWithSource", err);
  CHECK("clBuildProgram", clBuildProgram(program, 1, &device, "", NULL, NULL));
  cl_kernel kernel = clCreateKernel(program, "affine", &err);
  CHECK("clCreateKernel", err);
  CHECK("clSetKernelArg", clSetKernelArg(kernel, 0, sizeof bufIn, &bufIn));
  CHECK("clSetKernelArg", clSetKernelArg(kernel, 1, sizeof bufAB, &bufAB));
  CHECK("clSetKernelArg", clSetKernelArg(kernel, 2, sizeof bufOut, &bufOut));
  CHECK("pop init", Vorn_TreeNodePopStack());

  /* One frame: the input and output host buffers are the tensors. */
  for (int i = 0; i < N; ++i) in[i] = (float)i;
  CHECK("input tensor", Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_INPUT, 0, in, size));
  CHECK("output tensor", Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_OUTPUT, 0, out, size));
  CHECK("push exec", Vorn_TreeNodePushStack(exec));
  CHECK("clEnqueueWriteBuffer", clEnqueueWriteBuffer(queue, bufIn, CL_TRUE, 0, size, in, 0, NULL, NULL));
  CHECK("clEnqueueNDRangeKernel",
        clEnqueueNDRangeKernel(queue, kernel, 1, NULL, &global, NULL, 0, NULL, NULL));
  CHECK("clEnqueueReadBuffer", clEnqueueReadBuffer(queue, bufOut, CL_TRUE, 0, size, out, 0, NULL, NULL));
  CHECK("clFinish", clFinish(queue));
  CHECK("pop exec", Vorn_TreeNodePopStack());

  /* The application's objects go; a replay releases its own at the end stage. */
  CHECK("push end", Vorn_TreeNodePushStack(end));
  clReleaseKernel(kernel);
  clReleaseProgram(program);
  clReleaseMemObject(bufIn);
  clReleaseMemObject(bufAB);
  clReleaseMemObject(bufOut);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
  CHECK("pop end", Vorn_TreeNodePopStack());
}

/* Records the application and saves the programs to path. */
static void Record(const char* path) {
  static float in[N], out[N];

  /* Record: one root program with an initialisation and an execution part. */
  QVProgram *root, *init, *exec, *end;
  CHECK("create", Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &root));
  CHECK("create", Vorn_TreeNodeCreate(QV_PROGRAM_INIT, &init));
  CHECK("create", Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &exec));
  CHECK("create", Vorn_TreeNodeCreate(QV_PROGRAM_END, &end));
  CHECK("attach", Vorn_TreeNodeAttachNode(root, (QVCommand*)init));
  CHECK("attach", Vorn_TreeNodeAttachNode(root, (QVCommand*)exec));
  CHECK("attach", Vorn_TreeNodeAttachNode(root, (QVCommand*)end));
  Vorn_TreeNodeRelease(init);
  Vorn_TreeNodeRelease(exec);
  Vorn_TreeNodeRelease(end);
  RecordApplication(init, exec, end, in, out);
  printf("recorded: out[3] = %.1f\n", out[3]);

  Vorn_Handle_s* handle = NULL;
  CHECK("Vorn_CreateHandle", Vorn_CreateHandle(&handle));
  CHECK("Vorn_InsertTreeNode", Vorn_InsertTreeNode(handle, root));
  CHECK("Vorn_SaveToFile", Vorn_SaveToFile(handle, path));
  CHECK("Vorn_ReleaseHandle", Vorn_ReleaseHandle(handle));
  printf("saved %s\n", path);
}

/* Replay: load, set up once, run the execution stage on new buffers, tear
 * down. Nothing of the recording run is needed: this runs in a fresh process
 * as well. */
static int Replay(const char* path) {
  Vorn_Handle_s* handle = NULL;
  CHECK("Vorn_CreateHandle", Vorn_CreateHandle(&handle));
  CHECK("Vorn_LoadByFile", Vorn_LoadByFile(handle, path));
  QVObject* node = NULL;
  CHECK("Vorn_GetTreeNode", Vorn_GetTreeNode(handle, 0, &node));
  QVProgram* loaded = (QVProgram*)node;
  CHECK("Vorn_Run init", Vorn_Run(handle, QV_PROGRAM_INIT, loaded));

  float* frameIn = malloc(N * sizeof(float));
  float* frameOut = malloc(N * sizeof(float));
  int bad = 0;
  for (int frame = 1; frame <= 3; ++frame) {
    for (int i = 0; i < N; ++i) frameIn[i] = (float)(frame * 1000 + i);
    memset(frameOut, 0, N * sizeof(float));
    CHECK("Vorn_SetHostPtr", Vorn_SetHostPtr(handle, loaded, E_VORN_HOST_SOURCE_INPUT, 0, frameIn));
    CHECK("Vorn_SetHostPtr", Vorn_SetHostPtr(handle, loaded, E_VORN_HOST_SOURCE_OUTPUT, 0, frameOut));
    CHECK("Vorn_Run execute", Vorn_Run(handle, QV_PROGRAM_EXECUTE, loaded));
    for (int i = 0; i < N; ++i)
      if (frameOut[i] != 2.0f * frameIn[i] + 1.0f) ++bad;
    printf("replayed frame %d: out[3] = %.1f\n", frame, frameOut[3]);
  }
  CHECK("Vorn_Run end", Vorn_Run(handle, QV_PROGRAM_END, loaded));
  CHECK("Vorn_ReleaseHandle", Vorn_ReleaseHandle(handle));
  free(frameIn);
  free(frameOut);
  if (bad) {
    fprintf(stderr, "%d wrong values\n", bad);
    return 1;
  }
  printf("all replayed frames match\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--replay") == 0) return Replay(argv[2]);
  const char* path = argc > 1 ? argv[1] : "record_replay.vorn";
  Record(path);
  return Replay(path);
}
