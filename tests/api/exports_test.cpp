// An application linked against libvorn.so alone: the OpenCL calls it makes
// reach PoCL through the library and are recorded into the program on top of
// its thread's stack.
#include <CL/cl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/QVCore.h"
#include "vorn/vornAttachCL.h"

namespace {

const char* const kEntryPoints[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) #name,
#include "cl/calls.def"
};

TEST(Exports, AllEntryPointsResolveToTheLibraryByTheirStandardNames) {
  ASSERT_EQ(101u, sizeof(kEntryPoints) / sizeof(kEntryPoints[0]));
  for (const char* name : kEntryPoints) {
    void* address = dlsym(RTLD_DEFAULT, name);
    Dl_info info{};
    ASSERT_NE(nullptr, address) << name;
    ASSERT_NE(0, dladdr(address, &info)) << name;
    EXPECT_NE(std::string::npos, std::string(info.dli_fname).find("libvorn.so")) << name << " in " << info.dli_fname;
  }
}

// One dumped object: its JSON keys (trimmed) and values.
using Fields = std::map<std::string, std::string>;

// The commands of program, from its JSON dump, in order.
std::vector<Fields> Commands(QVProgram* program) {
  std::string path = ::testing::TempDir() + "vorn_exports_XXXXXX";
  int fd = mkstemp(&path[0]);
  close(fd);
  EXPECT_EQ(QV_STATUS_OK, QVProgram_DumpJsonFile(program, path.c_str()));
  std::ifstream in(path);
  std::vector<Fields> objects;
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find("\" : \"");
    if (line.empty() || line[0] != '"' || colon == std::string::npos) continue;
    std::string key = line.substr(1, colon - 1);
    key.erase(key.find_last_not_of(' ') + 1);
    std::string value = line.substr(colon + 5);
    value.erase(value.rfind('"'));
    if (key == "Object") objects.emplace_back();
    if (!objects.empty()) objects.back()[key] = value;
  }
  std::remove(path.c_str());
  if (!objects.empty()) objects.erase(objects.begin());  // the program itself
  return objects;
}

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

class Application : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CL_SUCCESS, clGetPlatformIDs(1, &m_platform, nullptr));
    ASSERT_EQ(CL_SUCCESS, clGetDeviceIDs(m_platform, CL_DEVICE_TYPE_ALL, 1, &m_device, nullptr));
    m_pkProgram = QVProgram_Create(QV_PROGRAM_ANY);
    ASSERT_NE(nullptr, m_pkProgram);
  }
  void TearDown() override { QVProgram_Release(m_pkProgram); }
  std::vector<std::string> Classes() {
    std::vector<std::string> names;
    for (Fields& f : Commands(m_pkProgram)) names.push_back(f["RTTI"]);
    return names;
  }

  cl_platform_id m_platform = nullptr;
  cl_device_id m_device = nullptr;
  QVProgram* m_pkProgram = nullptr;
};

TEST_F(Application, RecordsTheCallsOfAKernelRunWithThePlatformsResults) {
  ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(m_pkProgram));
  cl_int err = CL_INVALID_VALUE;
  cl_context context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_command_queue queue = clCreateCommandQueue(context, m_device, 0, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 4 * sizeof(cl_int), nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  const char* source = "kernel void fill(global int* a, int v) { a[get_global_id(0)] = v; }";
  cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, clBuildProgram(program, 1, &m_device, "", nullptr, nullptr));
  cl_kernel kernel = clCreateKernel(program, "fill", &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_int value = 7;
  ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 0, sizeof(buffer), &buffer));
  ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 1, sizeof(value), &value));
  size_t global = 4;
  cl_event done = nullptr;
  ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &done));
  ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr));
  cl_int out[4] = {};
  ASSERT_EQ(CL_SUCCESS, clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, sizeof(out), out, 1, &done, nullptr));
  ASSERT_EQ(CL_SUCCESS, clFinish(queue));
  QVProgramStack_Pop();
  for (cl_int v : out) EXPECT_EQ(7, v);

  std::vector<Fields> commands = Commands(m_pkProgram);
  std::vector<std::string> classes;
  for (Fields& f : commands) classes.push_back(f["RTTI"]);
  EXPECT_EQ((std::vector<std::string>{"CCLCreateContext", "CCLCreateCommandQueue", "CCLCreateBuffer",
                                      "CCLCreateProgramWithSource", "CCLBuildProgram", "CCLCreateKernel",
                                      "CCLSetKernelArg", "CCLSetKernelArg", "CCLEnqueueNDRangeKernel",
                                      "CCLEnqueueNDRangeKernel", "CCLEnqueueReadBuffer", "CCLFinish"}),
            classes);
  ASSERT_EQ(12u, commands.size());
  EXPECT_EQ(Hex(buffer), commands[2]["m_clMem"]);
  EXPECT_EQ(Hex(context), commands[2]["m_context"]);
  EXPECT_EQ("16", commands[2]["m_size"]);
  EXPECT_EQ(Hex(done), commands[8]["m_event"]);
  EXPECT_EQ(Hex(nullptr), commands[9]["m_event"]);

  // Released outside recording: nothing more is appended.
  clReleaseEvent(done);
  clReleaseKernel(kernel);
  clReleaseProgram(program);
  clReleaseMemObject(buffer);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
  EXPECT_EQ(12u, Commands(m_pkProgram).size());
}

TEST_F(Application, QueriesAndCallbackCallsAreForwardedButNotRecorded) {
  cl_int err = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(m_pkProgram));
  cl_uint platforms = 0;
  EXPECT_EQ(CL_SUCCESS, clGetPlatformIDs(0, nullptr, &platforms));
  EXPECT_GE(platforms, 1u);
  size_t size = 0;
  EXPECT_EQ(CL_SUCCESS, clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof(size), &size, nullptr));
  EXPECT_EQ(64u, size);
  EXPECT_EQ(CL_INVALID_VALUE, clGetDeviceInfo(m_device, 0xDEAD, 0, nullptr, nullptr));
  static bool destroyed = false;
  EXPECT_EQ(CL_SUCCESS, clSetMemObjectDestructorCallback(buffer, [](cl_mem, void*) { destroyed = true; },
                                                         nullptr));
  EXPECT_TRUE(Classes().empty());
  // Failing platform calls keep their results; the stubs record nothing.
  EXPECT_EQ(nullptr, clCreateBuffer(context, CL_MEM_READ_WRITE, 0, nullptr, &err));
  EXPECT_EQ(CL_INVALID_BUFFER_SIZE, err);
  cl_mem sub = clCreateSubBuffer(buffer, CL_MEM_READ_WRITE, 0x7777, nullptr, &err);
  EXPECT_EQ(nullptr, sub);
  EXPECT_EQ(CL_INVALID_VALUE, err);
  EXPECT_TRUE(Classes().empty());
  EXPECT_EQ(CL_SUCCESS, clReleaseMemObject(buffer));
  EXPECT_EQ(std::vector<std::string>{"CCLReleaseMemObject"}, Classes());
  QVProgramStack_Pop();
  EXPECT_TRUE(destroyed);
  clReleaseContext(context);
}

TEST_F(Application, MapPassesTheEventValueAndAppendsTheMappedPointer) {
  cl_int err = CL_INVALID_VALUE;
  cl_context context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_command_queue queue = clCreateCommandQueue(context, m_device, 0, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(m_pkProgram));
  cl_event mapped = nullptr;
  void* host = clEnqueueMapBuffer(queue, buffer, CL_TRUE, CL_MAP_WRITE, 16, 32, 0, nullptr, &mapped, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_NE(nullptr, host);
  ASSERT_EQ(CL_SUCCESS, clEnqueueUnmapMemObject(queue, buffer, host, 1, &mapped, nullptr));
  // Not recorded, but forwarded with its host pointer; its marker stops a replay.
  const cl_int data[4] = {1, 2, 3, 4};
  const size_t origin[3] = {0, 0, 0};
  const size_t region[3] = {sizeof(data), 1, 1};
  ASSERT_EQ(CL_SUCCESS, clEnqueueWriteBufferRect(queue, buffer, CL_TRUE, origin, origin, region, 0, 0, 0, 0,
                                                 data, 0, nullptr, nullptr));
  QVProgramStack_Pop();

  std::vector<Fields> commands = Commands(m_pkProgram);
  ASSERT_EQ(3u, commands.size());
  EXPECT_EQ("CCLEnqueueMapBuffer", commands[0]["RTTI"]);
  EXPECT_EQ(Hex(queue), commands[0]["m_cmdQueue"]);
  EXPECT_EQ(Hex(buffer), commands[0]["m_clMem"]);
  EXPECT_EQ("0x2", commands[0]["m_map_flags"]);
  EXPECT_EQ("16", commands[0]["m_offset"]);
  EXPECT_EQ("32", commands[0]["m_cb"]);
  EXPECT_EQ(Hex(mapped), commands[0]["m_event"]);
  EXPECT_EQ(Hex(host), commands[0]["m_ptr"]);
  EXPECT_EQ("CCLEnqueueUnmapMemObject", commands[1]["RTTI"]);
  EXPECT_EQ(Hex(host), commands[1]["m_ptr"]);
  EXPECT_EQ(Hex(nullptr), commands[1]["m_event"]);
  EXPECT_EQ("CUnrecordedCall", commands[2]["RTTI"]);
  EXPECT_EQ("clEnqueueWriteBufferRect", commands[2]["m_szCall"]);

  cl_int back[4] = {};
  ASSERT_EQ(CL_SUCCESS, clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, sizeof(back), back, 0, nullptr, nullptr));
  EXPECT_EQ(std::vector<cl_int>(data, data + 4), std::vector<cl_int>(back, back + 4));
  clReleaseEvent(mapped);
  clReleaseMemObject(buffer);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
}

TEST(ApplicationStubs, RecordingFunctionsWithoutRecordingAnswer3) {
  QVProgram* program = QVProgram_Create(QV_PROGRAM_ANY);
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, Vorn_AttachclUnloadCompiler(program));
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, Vorn_AttachclEnqueueBarrier(nullptr, nullptr));
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, Vorn_AttachclImportMemoryARM(program, nullptr, 0, nullptr, nullptr, 0, nullptr));
  EXPECT_TRUE(Commands(program).empty());
  QVProgram_Release(program);
}

}  // namespace
