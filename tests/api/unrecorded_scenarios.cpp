// Recordings that hold a call that was not recorded, made through the entry
// points on PoCL, saved, and replayed by a new process: the replay stops at
// the call with QV_STATUS_NOT_RECORDABLE, does not crash and writes no output
// past it. Each scenario runs in a process of its own (CMakeLists.txt); the
// replay runs in one more, started from the recording scenario.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessTests.h"
#include "Program.h"
#include "Tensors.h"
#include "UnrecordedCall.h"
#include "cl/ArmExtensions.h"
#include "cl/CommandTestUtil.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"

using vorn_test::CLogCapture;
using vorn_test::Scenario;

namespace {

// Fill byte for the output of a replay. Any other value found there afterwards shows that the
// replay wrote to it.
constexpr unsigned char kUntouched = 0x5A;

// What the replay process is given: the file, the call it must stop at, the
// stages to run in order (the last one stops) and the output's size.
struct CReplay {
  std::string file;
  std::string call;
  std::vector<uint32_t> stages;
  // In bytes; the replay also makes its input this large.
  size_t outputBytes = 0;
};

// Creates the file as well as the name: mkstemp replaces the X characters in place, which is why
// it gets the string's own buffer. The descriptor is closed at once because users open the file by
// path, and the caller removes it.
std::string Temporary(const char* stem) {
  std::string path = ::testing::TempDir() + stem + "_XXXXXX";
  int fd = mkstemp(&path[0]);
  if (fd >= 0) close(fd);
  return path;
}

// Runs Scenario.ReplayStopsAtTheMarker in a new process; whether it ended
// normally with every check passed.
::testing::AssertionResult ReplayInNewProcess(const CReplay& replay) {
  // The list travels as text with a comma after each stage, so stages 1 and 2 would become "1,2,".
  // The reader skips the empty piece after the last comma.
  std::ostringstream stages;
  for (uint32_t stage : replay.stages) stages << stage << ',';
  // Writes out what this process has printed so far, so it comes before the output of the child.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child, so the environment of the recording process stays as it was.
    setenv("VORN_SCENARIO", "ReplayStopsAtTheMarker", 1);
    setenv("VORN_REPLAY_FILE", replay.file.c_str(), 1);
    setenv("VORN_REPLAY_CALL", replay.call.c_str(), 1);
    setenv("VORN_REPLAY_STAGES", stages.str().c_str(), 1);
    setenv("VORN_REPLAY_OUTPUT", std::to_string(replay.outputBytes).c_str(), 1);
    char filter[] = "--gtest_filter=Scenario.ReplayStopsAtTheMarker";
    // The link resolves to the running test binary, so the replay uses the same build without
    // being told its path.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    execv(self, argv);
    // Reached only if execv failed. _exit leaves without running the exit handlers copied from the
    // parent, and the parent reports the 127 as a failed replay.
    _exit(127);
  }
  if (pid < 0) return ::testing::AssertionFailure() << "fork failed";
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "waitpid failed";
  // A crash is told apart from a failed check, since not crashing is part of what these scenarios
  // verify.
  if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the replay died of signal " << WTERMSIG(status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "the replay failed (exit " << WEXITSTATUS(status) << ")";
  return ::testing::AssertionSuccess();
}

// Saves the tree of root to a new file; its path. The handle took root's
// reference and let it go.
std::string Save(QVProgram* root) {
  // After this function root must not be used, because releasing the handle drops the reference it
  // took over. The caller deletes the file.
  std::string path = Temporary("vorn_unrecorded");
  Vorn_Handle_s* handle = nullptr;
  EXPECT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  EXPECT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, root));
  EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToFile(handle, path.c_str()));
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
  return path;
}

// Picks the first device of the first platform, whatever its type. If none is found the device
// stays null, which the scenarios check before they use it.
struct CDevice {
  CDevice() {
    clGetPlatformIDs(1, &platform, nullptr);
    clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  }
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
};

// The replay of a saved recording, run by ReplayInNewProcess: each stage
// but the last runs to the end, the last stops at the call, and the output
// keeps the bytes it was bound with.
TEST_F(Scenario, ReplayStopsAtTheMarker) {
  const char* file = std::getenv("VORN_REPLAY_FILE");
  const char* call = std::getenv("VORN_REPLAY_CALL");
  const char* stageList = std::getenv("VORN_REPLAY_STAGES");
  const char* outputBytes = std::getenv("VORN_REPLAY_OUTPUT");
  // Started without these four variables, the scenario fails here: it depends on the process that
  // made the recording.
  ASSERT_TRUE(file && call && stageList && outputBytes);
  std::vector<uint32_t> stages;
  // Splits at the commas and drops empty pieces, so "1,2," yields two stages.
  for (std::istringstream in(stageList); in.good();) {
    std::string stage;
    if (std::getline(in, stage, ',') && !stage.empty()) stages.push_back(std::stoul(stage));
  }
  ASSERT_FALSE(stages.empty());

  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  ASSERT_EQ(QV_STATUS_OK, Vorn_LoadByFile(handle, file));
  QVObject* node = nullptr;
  // Save inserts a single root, so it is at index 0, and it is a program, which makes the cast
  // below valid.
  ASSERT_EQ(QV_STATUS_OK, Vorn_GetTreeNode(handle, 0, &node));
  QVProgram* loaded = static_cast<QVProgram*>(node);
  // The input is filled with ones and the output with the fill byte; the two have the same size.
  std::vector<unsigned char> input(std::stoul(outputBytes), 1), output(input.size(), kUntouched);
  // The sub-buffer recording has no input tensors, so the input is bound only when the loaded tree
  // has some.
  if (QV::FindFirst<QV::CInputTensors>(loaded)) {
    ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(handle, loaded, E_VORN_HOST_SOURCE_INPUT, 0, input.data()));
  }
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(handle, loaded, E_VORN_HOST_SOURCE_OUTPUT, 0, output.data()));
  CLogCapture log;
  for (size_t i = 0; i < stages.size(); ++i) {
    // For the stages init and execute, the first run must return QV_STATUS_OK and the second
    // QV_STATUS_NOT_RECORDABLE.
    const bool last = i + 1 == stages.size();
    EXPECT_EQ(last ? QV_STATUS_NOT_RECORDABLE : QV_STATUS_OK, Vorn_Run(handle, stages[i], loaded))
        << "stage " << stages[i];
  }
  // Exactly one line names the call, so the replay reports the stop once and at the expected
  // place.
  EXPECT_EQ(1, log.Count("'" + std::string(call) + "' was not recorded: the program cannot be replayed past it."));
  // The read into the output was recorded after the missing call. A replay that went on past that
  // call would overwrite these bytes.
  EXPECT_EQ(std::vector<unsigned char>(output.size(), kUntouched), output);
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
}

// A kernel writes a sub-buffer: the sub-buffer's handle would reach the
// replayed kernel as a stale pointer.
TEST_F(Scenario, UnrecordedSubBufferStopsTheReplay) {
  constexpr size_t kCount = 1024;
  const size_t bytes = kCount * sizeof(cl_int);
  CDevice d;
  ASSERT_NE(nullptr, d.device);
  std::vector<cl_int> recorded(kCount, -1);
  QVProgram* program = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program));
  // Declares the host memory as output 0; the replay binds its own buffer to the same index.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachHostPtr(program, E_VORN_HOST_SOURCE_OUTPUT, 0, recorded.data(), bytes));
  // The OpenCL calls from here to the pop are recorded into this program and also carried out.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(program));
  cl_int err = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &d.device, nullptr, nullptr, &err);
  cl_command_queue queue = clCreateCommandQueue(context, d.device, 0, &err);
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &err);
  // Covers the first half of the buffer: 512 of the 1024 integers, or 2048 of 4096 bytes.
  const cl_buffer_region half = {0, bytes / 2};
  cl_mem sub = clCreateSubBuffer(buffer, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &half, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  const char* source = "kernel void fill(global int* out) { out[get_global_id(0)] = 100 + get_global_id(0); }";
  cl_program built = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, clBuildProgram(built, 1, &d.device, "", nullptr, nullptr));
  cl_kernel kernel = clCreateKernel(built, "fill", &err);
  ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 0, sizeof(sub), &sub));
  // One work item for each integer of the sub-buffer; more would write past its end.
  const size_t global = kCount / 2;
  ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(CL_SUCCESS, clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, recorded.data(), 0, nullptr, nullptr));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
  // Work item 0 writes 100 + 0. This shows that the recorded run itself worked, so the stop in the
  // replay is not caused by broken OpenCL code.
  EXPECT_EQ(100, recorded[0]);
  // The program was popped before these releases, so they are not part of the recording.
  clReleaseKernel(kernel);
  clReleaseProgram(built);
  clReleaseMemObject(sub);
  clReleaseMemObject(buffer);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);

  const std::string path = Save(program);
  // The whole recording is one program, so its single stage is also the one that must stop.
  EXPECT_TRUE(ReplayInNewProcess({path, "clCreateSubBuffer", {QV_PROGRAM_ANY}, bytes}));
  std::remove(path.c_str());
}

// An image copy without an event in the execute stage: the image it fills
// would stay empty and the frame would end with status 0.
TEST_F(Scenario, UnrecordedImageCopyStopsTheReplay) {
  // The image has 64 * 64 pixels of four floats, which makes 65536 bytes.
  constexpr size_t kSide = 64;
  const size_t bytes = kSide * kSide * 4 * sizeof(float);
  CDevice d;
  ASSERT_NE(nullptr, d.device);
  QVProgram *root = nullptr, *init = nullptr, *exec = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &root));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_INIT, &init));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &exec));
  // The root holds the two stages as commands and takes its own references, so the ones from
  // creation can be released below while init and exec stay usable until the root goes.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachNode(root, reinterpret_cast<QVCommand*>(init)));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachNode(root, reinterpret_cast<QVCommand*>(exec)));
  Vorn_TreeNodeRelease(init);
  Vorn_TreeNodeRelease(exec);
  std::vector<float> in(bytes / sizeof(float)), out(in.size(), -1.0f);
  // The values repeat after 251 floats while a row has 256, so rows differ and a shifted row would
  // show in the comparison.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 251);

  // Objects and kernel arguments are recorded in the init stage, the transfers and the kernel run
  // in the execute stage. The replay therefore completes init before it meets the missing call.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(init));
  cl_int err = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &d.device, nullptr, nullptr, &err);
  cl_command_queue queue = clCreateCommandQueue(context, d.device, 0, &err);
  cl_mem bufIn = clCreateBuffer(context, CL_MEM_READ_ONLY, bytes, nullptr, &err);
  cl_mem bufOut = clCreateBuffer(context, CL_MEM_WRITE_ONLY, bytes, nullptr, &err);
  const cl_image_format format = {CL_RGBA, CL_FLOAT};
  // Zeroed so that the pitches are 0, as OpenCL requires when an image is created without host
  // memory.
  cl_image_desc desc = {};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = desc.image_height = kSide;
  cl_mem source = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &err);
  cl_mem copy = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // Writes the pixel at (x, y) to element y * width + x; with a width of 64 the pixel (3, 2) goes
  // to element 131.
  const char* text =
      "const sampler_t s = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_NONE | CLK_FILTER_NEAREST;\n"
      "kernel void unpack(read_only image2d_t img, global float4* out) {\n"
      "  int x = get_global_id(0), y = get_global_id(1);\n"
      "  out[y * get_global_size(0) + x] = read_imagef(img, s, (int2)(x, y));\n"
      "}\n";
  cl_program built = clCreateProgramWithSource(context, 1, &text, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, clBuildProgram(built, 1, &d.device, "", nullptr, nullptr));
  cl_kernel kernel = clCreateKernel(built, "unpack", &err);
  // The kernel reads the second image, which gets its contents solely from the image copy. Without
  // that copy it would have nothing valid to read.
  ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 0, sizeof(copy), &copy));
  ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 1, sizeof(bufOut), &bufOut));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());

  // Attached to exec because the commands that use this host memory are recorded there.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_INPUT, 0, in.data(), bytes));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachHostPtr(exec, E_VORN_HOST_SOURCE_OUTPUT, 0, out.data(), bytes));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(exec));
  const size_t origin[3] = {0, 0, 0};
  // The depth is 1 because the images are two-dimensional; OpenCL does not accept 0 here.
  const size_t region[3] = {kSide, kSide, 1};
  const size_t global[2] = {kSide, kSide};
  ASSERT_EQ(CL_SUCCESS, clEnqueueWriteBuffer(queue, bufIn, CL_TRUE, 0, bytes, in.data(), 0, nullptr, nullptr));
  ASSERT_EQ(CL_SUCCESS, clEnqueueCopyBufferToImage(queue, bufIn, source, 0, origin, region, 0, nullptr, nullptr));
  // The call under test. The commands after it are recorded too, but the replay must not get to
  // them.
  ASSERT_EQ(CL_SUCCESS, clEnqueueCopyImage(queue, source, copy, origin, origin, region, 0, nullptr, nullptr));
  ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(CL_SUCCESS, clEnqueueReadBuffer(queue, bufOut, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr));
  ASSERT_EQ(CL_SUCCESS, clFinish(queue));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
  // The data went through both images and came back unchanged, so the recorded run was correct.
  EXPECT_EQ(in, out);
  clReleaseKernel(kernel);
  clReleaseProgram(built);
  for (cl_mem m : {bufIn, bufOut, source, copy}) clReleaseMemObject(m);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);

  const std::string path = Save(root);
  // The stages are given in the order they have to run: init creates the objects that execute
  // uses.
  EXPECT_TRUE(ReplayInNewProcess({path, "clEnqueueCopyImage", {QV_PROGRAM_INIT, QV_PROGRAM_EXECUTE}, bytes}));
  std::remove(path.c_str());
}

// clImportMemoryARM, which PoCL lacks, on the test platform library: an
// import through the entry point leaves its marker.
TEST_F(Scenario, UnrecordedImportLeavesAMarker) {
  CDevice d;
  ASSERT_NE(nullptr, d.device);
  cl_int err = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &d.device, nullptr, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  char host[64] = {};
  FILE* file = tmpfile();
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(sizeof(host), fwrite(host, 1, sizeof(host), file));
  // The import works on the descriptor, so the bytes have to leave the stdio buffer first.
  fflush(file);
  int fd = fileno(file);
  // Pairs of property and value, ended by a zero.
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  // Held by a CPointer and not saved: this scenario checks the marker in the process that recorded
  // it.
  QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(program));
  // The descriptor is passed by address, in the place where a host import would take the memory
  // itself.
  cl_mem imported = clImportMemoryARM(context, CL_MEM_READ_WRITE, dma, &fd, sizeof(host), &err);
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
  ASSERT_EQ(CL_SUCCESS, err);
  const QV::CUnrecordedCall* marker = QV::FirstUnrecordedCall(program);
  ASSERT_NE(nullptr, marker);
  EXPECT_EQ("clImportMemoryARM", marker->GetCall());
  // Running the recording in place stops at the marker in the same way as a loaded one.
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, QVProgram_Run(program, QV_PROGRAM_ANY));
  clReleaseMemObject(imported);
  clReleaseContext(context);
  // Closing the file also closes the descriptor, so it comes after the imported memory object has
  // been released.
  fclose(file);
}

}  // namespace
