// Memory imports on the test platform library, whose clImportMemoryARM maps
// dma-buf descriptors: here memfds handed out by test descriptor callbacks.
// Each scenario runs in a process of its own (CMakeLists.txt).
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "AnonymousFd.h"
#include "ContextLocal.h"
#include "DynamicData.h"
#include "ProcessTests.h"
#include "TestPlatform.h"
#include "LogFile.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLImportMemory.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Scenario;
using vorn_test::Fake;

namespace {

const cl_context kRecContext = Fake<cl_context>(0x2000);
const cl_mem kRecMem = Fake<cl_mem>(0x4000);
const uint64_t kMemKey = 0x4000;

std::vector<unsigned char> Pattern(size_t size, unsigned seed) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
  return bytes;
}

// A descriptor holding Pattern(size, seed); -1 on failure.
int PatternFd(size_t size, unsigned seed) {
  int fd = vorn_test::AnonymousFd("vorn-test");
  std::vector<unsigned char> bytes = Pattern(size, seed);
  if (fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) return -1;
  return fd;
}

TestclImport LastImport(int* count = nullptr) {
  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  auto fn = library ? reinterpret_cast<TestclLastImportFn>(dlsym(library, "testcl_LastImport")) : nullptr;
  if (library) dlclose(library);
  TestclImport last = {};
  int n = fn ? fn(&last) : -1;
  if (count) *count = n;
  return last;
}
int ImportCount() {
  int n = 0;
  LastImport(&n);
  return n;
}
std::vector<intptr_t> Properties(const TestclImport& call) {
  return std::vector<intptr_t>(call.properties, call.properties + call.propertyCount);
}

// A client that hands out memfds and records what it is asked.
struct CClient {
  std::vector<std::string> calls;
  bool protect = false;
  int forced = 0;  // a value alloc returns instead of a memfd, when non-zero

  CFunc4Fd Callbacks(bool withProtected = true) {
    CFunc4Fd f;
    f.user = this;
    f.alloc_func = [](size_t size, void* user) {
      CClient* c = static_cast<CClient*>(user);
      c->calls.push_back("alloc " + std::to_string(size));
      return c->forced ? c->forced : PatternFd(size, 5);
    };
    if (withProtected)
      f.is_protected_func = [](int fd, void* user) {
        CClient* c = static_cast<CClient*>(user);
        c->calls.push_back("protected " + std::to_string(fd >= 0));
        return c->protect;
      };
    f.free_func = [](int fd, void* user) {
      static_cast<CClient*>(user)->calls.push_back("free " + std::to_string(fd < 0 ? fd : 0));
      if (fd >= 0) close(fd);
    };
    return f;
  }
};

// PoCL through the test platform, and a replay context with the context published.
struct CSetup {
  CSetup() {
    QV::clGetPlatformIDs(1, &platform, nullptr);
    QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
    context = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    queue = QV::clCreateCommandQueue(context, device, 0, nullptr);
    QVResMap_Set(&replay, kRecContext, context);
  }
  ~CSetup() {
    replay.ReleaseOwned();  // the memory the replay made
    if (queue) QV::clReleaseCommandQueue(queue);
    if (context) QV::clReleaseContext(context);
  }
  std::vector<unsigned char> Read(cl_mem mem, size_t size) {
    std::vector<unsigned char> out(size);
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(queue, mem, CL_TRUE, 0, size, out.data(), 0, nullptr, nullptr));
    return out;
  }
  const CResourceMap::_Data* Entry() { return replay.GetResMap().Find(static_cast<long>(kMemKey)); }

  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  CContextLocal replay;
};

}  // namespace

// Working memory imported from the client's descriptor, protected or not.
TEST_F(Scenario, MemWorkingMemoryImportsClientDescriptor) {
  for (bool protect : {false, true}) {
    SCOPED_TRACE(protect);
    CSetup s;
    ASSERT_NE(nullptr, s.context);
    CClient client;
    client.protect = protect;
    s.replay.SetFunc4Fd(client.Callbacks());
    CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
    const cl_mem_flags flags = CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;
    c->Record(kRecContext, flags, 96, nullptr, kRecMem);
    CLogCapture log;
    ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &s.replay));
    EXPECT_EQ((std::vector<std::string>{"alloc 96", "protected 1", "free 0"}), client.calls);
    TestclImport call = LastImport();
    EXPECT_EQ(CL_SUCCESS, call.status);
    EXPECT_EQ(static_cast<cl_mem_flags>(CL_MEM_READ_WRITE), call.flags);
    EXPECT_EQ(96u, call.size);
    const std::vector<intptr_t> expected =
        protect ? std::vector<intptr_t>{0x40B2, 0x40B4, 0x40B5, 1, 0} : std::vector<intptr_t>{0x40B2, 0x40B4, 0};
    EXPECT_EQ(expected, Properties(call));
    EXPECT_EQ(protect ? 1 : 0,
              log.Count("CCLCreateBuffer: Fd - [SecureMode] add PROTECTED properties, total size 5"));
    for (const char* step : {"alloc_func", "is_protected_func", "clImportMemoryARM", "free_func"})
      EXPECT_EQ(1, log.Count(std::string("CCLCreateBuffer: Fd - ") + step));
    EXPECT_EQ(1, log.Count("CCLCreateBuffer: WORKING_MEMORY"));

    const CResourceMap::_Data* entry = s.Entry();
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->handle);
    EXPECT_EQ(1, entry->type);
    EXPECT_EQ(1, entry->references);
    EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: clmem(%p, %p), tag(%u)", static_cast<void*>(kRecMem),
                                  entry->handle, 1u)));
    // The buffer is the client's memory, still mapped after the descriptor went back.
    EXPECT_EQ(Pattern(96, 5), s.Read(static_cast<cl_mem>(entry->handle), 96));
  }
}

// Without is_protected_func a descriptor is not protected.
TEST_F(Scenario, MemWorkingMemoryWithoutProtectedCallback) {
  CSetup s;
  CClient client;
  s.replay.SetFunc4Fd(client.Callbacks(false));
  CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
  c->Record(kRecContext, CL_MEM_READ_WRITE, 32, nullptr, kRecMem);
  ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &s.replay));
  EXPECT_EQ((std::vector<std::string>{"alloc 32", "free 0"}), client.calls);
  EXPECT_EQ((std::vector<intptr_t>{0x40B2, 0x40B4, 0}), Properties(LastImport()));
  ASSERT_NE(nullptr, s.Entry());
  EXPECT_EQ(1, s.Entry()->type);
}

// alloc_func gets the size modulo 2^32, the import the full size; the failed
// import still hands the descriptor back, once.
TEST_F(Scenario, MemWorkingMemorySizesAndFailedImport) {
  CSetup s;
  CClient client;
  s.replay.SetFunc4Fd(client.Callbacks());
  CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
  const uint64_t size = (1ull << 32) + 64;
  c->Record(kRecContext, CL_MEM_READ_WRITE, static_cast<size_t>(size), nullptr, kRecMem);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &s.replay));
  EXPECT_EQ((std::vector<std::string>{"alloc 64", "protected 1", "free 0"}), client.calls);
  TestclImport call = LastImport();
  EXPECT_EQ(size, call.size);
  EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: clImportMemoryARM is fail(%d)", call.status)));
  EXPECT_EQ(nullptr, s.Entry());
}

// A negative descriptor: no import, status 24, and free_func gets the value.
TEST_F(Scenario, MemWorkingMemoryNegativeDescriptor) {
  CSetup s;
  CClient client;
  client.forced = -3;
  s.replay.SetFunc4Fd(client.Callbacks());
  CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
  c->Record(kRecContext, CL_MEM_READ_WRITE, 64, nullptr, kRecMem);
  const int imports = ImportCount();
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &s.replay));
  EXPECT_EQ((std::vector<std::string>{"alloc 64", "free -3"}), client.calls);
  EXPECT_EQ(1, log.Count("CCLCreateBuffer: alloc fd(-3) is fail"));
  EXPECT_EQ(1, log.Errors());
  EXPECT_EQ(imports, ImportCount());
  EXPECT_EQ(nullptr, s.Entry());
}

// An import command takes the descriptor bound to its recorded descriptor
// address; a protected one gets the protected pair for the call only.
TEST_F(Scenario, MemDmaImportOfBoundDescriptor) {
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    CSetup s;
    int fd = PatternFd(128, 9);
    ASSERT_GE(fd, 0);
    QVResMap_Set(&s.replay, Fake<int*>(0x50), CDynamicData::DescriptorEntry(fd), type);
    CPointer<CCLImportMemory> c(new CCLImportMemory);
    c->Record(kRecContext, CL_MEM_READ_ONLY, dma, Fake<void*>(0x50), 128, kRecMem);
    CLogCapture log;
    ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &s.replay));
    close(fd);
    TestclImport call = LastImport();
    EXPECT_EQ(static_cast<cl_mem_flags>(CL_MEM_READ_ONLY), call.flags);
    EXPECT_EQ(fd, call.fd);
    const std::vector<intptr_t> expected =
        type ? std::vector<intptr_t>{0x40B2, 0x40B4, 0x40B5, 1, 0} : std::vector<intptr_t>{0x40B2, 0x40B4, 0};
    EXPECT_EQ(expected, Properties(call));
    EXPECT_EQ(type, log.Count("CCLImportMemory: Fd - [SecureMode] add PROTECTED properties, total size 5"));
    EXPECT_EQ(1, log.Count(Format("CCLImportMemory: fd(%p, %d), tag(%d)", Fake<void*>(0x50), fd, type)));
    const CResourceMap::_Data* entry = s.Entry();
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->handle);
    EXPECT_EQ(1, entry->type);
    EXPECT_EQ(Pattern(128, 9), s.Read(static_cast<cl_mem>(entry->handle), 128));
    // The stored list is left as recorded.
    EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 68, c->GetDiskUsed());
  }
}

// A loaded property list is cut after its terminator, or given one, before
// the protected pair takes the terminator's place.
TEST_F(Scenario, MemDmaImportOfUnterminatedList) {
  const std::vector<std::vector<uint64_t>> lists = {{0x40B2, 0x40B4}, {0x40B2, 0x40B4, 0, 7}};
  for (const std::vector<uint64_t>& list : lists) {
    CSetup s;
    int fd = PatternFd(16, 1);
    QVResMap_Set(&s.replay, Fake<int*>(0x50), CDynamicData::DescriptorEntry(fd), 1);
    CBodyWriter w;
    w.Root("CCLImportMemory", 0x99).U64(0x2000).U64(CL_MEM_READ_WRITE).I32(static_cast<int32_t>(list.size()));
    for (uint64_t value : list) w.U64(value);
    w.U64(0x50).U64(16).U64(kMemKey);
    CStream stream;
    ASSERT_EQ(1, stream.Load(w.Bytes().data(), static_cast<int>(w.Bytes().size()), 0));
    ASSERT_EQ(1, stream.GetObjectCount());
    EXPECT_EQ(QV_STATUS_OK, stream.GetObjectAt(0)->As<CCLImportMemory>()->Run(QV_PROGRAM_ANY, &s.replay));
    close(fd);
    EXPECT_EQ((std::vector<intptr_t>{0x40B2, 0x40B4, 0x40B5, 1, 0}), Properties(LastImport()));
  }
}

// Host imports: the memory comes from the resource map; a key of
// CL_IMPORT_TYPE_ARM with another value than dma-buf selects this path.
TEST_F(Scenario, MemHostImport) {
  CSetup s;
  std::vector<unsigned char> memory = Pattern(64, 40);
  QVResMap_Set(&s.replay, Fake<void*>(0x60), memory.data());
  const cl_import_properties_arm host[] = {CL_IMPORT_TYPE_ARM, 0x40B3, 0};
  for (const cl_import_properties_arm* list : {static_cast<const cl_import_properties_arm*>(nullptr), host}) {
    CPointer<CCLImportMemory> c(new CCLImportMemory);
    c->Record(kRecContext, CL_MEM_READ_WRITE, list, Fake<void*>(0x60), 64, kRecMem);
    ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &s.replay));
    TestclImport call = LastImport();
    EXPECT_EQ(static_cast<void*>(memory.data()), call.memory);
    EXPECT_EQ(list ? 3u : 0u, call.propertyCount);
    const CResourceMap::_Data* entry = s.Entry();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1, entry->type);
    EXPECT_EQ(memory, s.Read(static_cast<cl_mem>(entry->handle), 64));
  }
  // The import passes its flags as recorded; the platform refuses host-pointer flags.
  CPointer<CCLImportMemory> c(new CCLImportMemory);
  c->Record(kRecContext, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, host, Fake<void*>(0x60), 64, Fake<cl_mem>(0x4800));
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &s.replay));
  EXPECT_EQ(static_cast<cl_mem_flags>(CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR), LastImport().flags);
  EXPECT_EQ(1, log.Count(Format("CCLImportMemory: clImportMemoryARM is fail(%d)", CL_INVALID_VALUE)));
  EXPECT_EQ(nullptr, s.replay.GetResMap().Find(0x4800));
  QVResMap_DecrementReferences(&s.replay, Fake<void*>(0x60));
}
