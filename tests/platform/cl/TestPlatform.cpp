// A platform OpenCL library for tests. It forwards every call to the system's
// loader and, as told by environment variables read when it is loaded, can
// misbehave in ways the real driver does not:
//
//   VORN_TESTCL_DROP=clA,clB        do not export these entry points
//   VORN_TESTCL_FAIL=clA=-30,*=-9   fail calls with the given code (* = all)
//                                   without forwarding them
//   VORN_TESTCL_NESTED=clA=sym,...  inside clA, first call the global symbol
//                                   sym (same prototype) with clA's arguments
//   VORN_TESTCL_PRINTF=1            offer cl_arm_printf: accept the printf
//                                   context properties and call the printf
//                                   callback from clFinish
//   VORN_TESTCL_DEVICES=N           list the first device N times
//   VORN_TESTCL_DEVICE_NAME=text    answer CL_DEVICE_NAME with text
//   VORN_TESTCL_DEVICE_VERSION=text answer CL_DEVICE_VERSION with text
//   VORN_TESTCL_INIT_CALL=sym       from the constructor, call the global
//                                   symbol sym as clGetPlatformIDs (as a
//                                   layered driver calls back while loaded);
//                                   testcl_InitCall gives what it answered
//   VORN_TESTCL_FABRICATE=1         forward nothing: calls that create
//                                   objects (and platform and device lists,
//                                   kernels in a program, events of enqueued
//                                   commands) succeed with fabricated handles
//                                   that nothing stands behind, devices have
//                                   a fixed name and version, other queries,
//                                   maps, allocations and callbacks fail, the
//                                   rest succeed doing nothing
//   VORN_TESTCL_DELAY_READ=ms       a non-blocking clEnqueueReadBuffer starts
//                                   its transfer ms milliseconds after the
//                                   call (it waits for a user event that a
//                                   timer thread completes)
//
// It also offers cl_arm_import_memory, which the loader lacks: a dma-buf
// import maps the descriptor (any descriptor that mmap takes, such as a
// memfd) and a host import wraps the memory, both as a CL_MEM_USE_HOST_PTR
// buffer of the loader; protected imports are accepted as ordinary ones.
//
// It counts the objects it hands out (contexts, queues, memory objects,
// programs, kernels, samplers, events, SVM allocations): one reference each
// when created or retained, one less when released (an SVM allocation: when
// freed); testcl_LiveObjects says how many still hold one. A clSVMFree of a
// pointer that is no live allocation, or in a context that is no longer
// alive, is not forwarded but counted (testcl_StraySVMFrees).
//
// It never calls an OpenCL function by name: everything goes through the
// loader opened here. Calls with behaviour of their own are CHandler
// specialisations below; a call with a handler is exported even when the
// loader lacks it.
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "cl/OpenCL.h"
#include "TestPlatform.h"

using QV::ECallKind;
using QV::ECLCall;

namespace {

const int kCallCount = static_cast<int>(ECLCall::Count);

const char* const kCallNames[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) #name,
#include "cl/calls.def"
};

struct CPrintfTarget {
  void(CL_CALLBACK* m_pfnCallback)(const char*, size_t, size_t, void*);
  void* m_pUserData;
};

struct CState {
  void* m_pLoader = nullptr;
  void* m_apReal[kCallCount] = {};
  void* m_apNested[kCallCount] = {};
  bool m_abDropped[kCallCount] = {};
  bool m_abFailing[kCallCount] = {};
  cl_int m_aiFailCode[kCallCount] = {};
  bool m_bPrintf = false;
  bool m_bFabricate = false;
  std::atomic<uintptr_t> m_uiFabricated{0};
  int m_iDevices = 0;
  int m_iReadDelayMs = 0;
  std::vector<std::thread> m_kTimers;  // of delayed reads
  bool m_bDeviceName = false, m_bDeviceVersion = false;
  std::string m_kDeviceName, m_kDeviceVersion;

  std::mutex m_kMutex;
  std::vector<cl_context_properties> m_kLastContextProperties;
  std::map<cl_context, CPrintfTarget> m_kPrintfTargets;
  int m_iImports = 0;
  TestclImport m_kLastImport = {};
  bool m_bInitCalled = false;
  cl_int m_iInitStatus = 0;
  cl_uint m_uiInitPlatforms = 0;
  std::map<const void*, long> m_kLiveReferences;
  long m_iStraySVMFrees = 0;
};

CState& State() {
  static CState* s = new CState;
  return *s;
}

int CallIndex(const std::string& name) {
  for (int i = 0; i < kCallCount; ++i)
    if (name == kCallNames[i]) return i;
  std::fprintf(stderr, "testcl: unknown call %s\n", name.c_str());
  return -1;
}

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == ',') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += *p;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

// Calls each function for the calls named by the keys of "name=value" items
// ("*" names every call).
template <class F>
void ForEachAssignment(const char* variable, F apply) {
  for (const std::string& item : SplitList(std::getenv(variable))) {
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "*") {
      for (int i = 0; i < kCallCount; ++i) apply(i, value);
    } else {
      int i = CallIndex(key);
      if (i >= 0) apply(i, value);
    }
  }
}

__attribute__((constructor)) void LoadPlatform() {
  CState& s = State();
  s.m_pLoader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!s.m_pLoader) std::fprintf(stderr, "testcl: %s\n", dlerror());
  for (int i = 0; i < kCallCount && s.m_pLoader; ++i) s.m_apReal[i] = dlsym(s.m_pLoader, kCallNames[i]);

  ForEachAssignment("VORN_TESTCL_DROP", [&](int i, const std::string&) { s.m_abDropped[i] = true; });
  ForEachAssignment("VORN_TESTCL_FAIL", [&](int i, const std::string& code) {
    s.m_abFailing[i] = true;
    s.m_aiFailCode[i] = static_cast<cl_int>(std::strtol(code.c_str(), nullptr, 10));
  });
  ForEachAssignment("VORN_TESTCL_NESTED", [&](int i, const std::string& symbol) {
    s.m_apNested[i] = dlsym(RTLD_DEFAULT, symbol.c_str());
    if (!s.m_apNested[i]) std::fprintf(stderr, "testcl: no symbol %s\n", symbol.c_str());
  });
  const char* printf = std::getenv("VORN_TESTCL_PRINTF");
  s.m_bPrintf = printf && std::strcmp(printf, "1") == 0;
  const char* fabricate = std::getenv("VORN_TESTCL_FABRICATE");
  s.m_bFabricate = fabricate && std::strcmp(fabricate, "1") == 0;
  if (const char* devices = std::getenv("VORN_TESTCL_DEVICES")) s.m_iDevices = std::atoi(devices);
  if (const char* delay = std::getenv("VORN_TESTCL_DELAY_READ")) s.m_iReadDelayMs = std::atoi(delay);
  if (const char* name = std::getenv("VORN_TESTCL_DEVICE_NAME")) {
    s.m_bDeviceName = true;
    s.m_kDeviceName = name;
  }
  if (const char* version = std::getenv("VORN_TESTCL_DEVICE_VERSION")) {
    s.m_bDeviceVersion = true;
    s.m_kDeviceVersion = version;
  }
  if (const char* symbol = std::getenv("VORN_TESTCL_INIT_CALL")) {
    auto call = reinterpret_cast<decltype(&::clGetPlatformIDs)>(dlsym(RTLD_DEFAULT, symbol));
    if (!call) std::fprintf(stderr, "testcl: no symbol %s\n", symbol);
    s.m_uiInitPlatforms = 7;
    if (call) s.m_iInitStatus = call(0, nullptr, &s.m_uiInitPlatforms);
    s.m_bInitCalled = call != nullptr;
  }
}

__attribute__((destructor)) void JoinTimers() {
  CState& s = State();
  std::vector<std::thread> timers;
  {
    std::lock_guard<std::mutex> lock(s.m_kMutex);
    timers.swap(s.m_kTimers);
  }
  for (std::thread& timer : timers) timer.join();
}

// The loader's entry of call C, typed as in the call table.
template <ECLCall C, class R, class... P>
R Real(P... args) {
  return reinterpret_cast<R (*)(P...)>(State().m_apReal[static_cast<int>(C)])(args...);
}

cl_int AnswerText(const std::string& text, size_t size, void* value, size_t* size_ret) {
  if (size_ret) *size_ret = text.size() + 1;
  if (!value) return CL_SUCCESS;
  if (size < text.size() + 1) return CL_INVALID_VALUE;
  std::memcpy(value, text.c_str(), text.size() + 1);
  return CL_SUCCESS;
}

// Calls with behaviour of their own.
template <ECLCall C>
struct CHandler {
  static constexpr bool kCustom = false;
};

template <>
struct CHandler<ECLCall::clGetDeviceIDs> {
  static constexpr bool kCustom = true;
  static cl_int Call(cl_platform_id platform, cl_device_type type, cl_uint num_entries,
                     cl_device_id* devices, cl_uint* num_devices) {
    const int repeat = State().m_iDevices;
    if (repeat <= 0)
      return Real<ECLCall::clGetDeviceIDs, cl_int>(platform, type, num_entries, devices, num_devices);
    cl_device_id first = nullptr;
    cl_int status = Real<ECLCall::clGetDeviceIDs, cl_int>(platform, type, cl_uint(1), &first,
                                                          static_cast<cl_uint*>(nullptr));
    if (status != CL_SUCCESS) return status;
    if (num_devices) *num_devices = static_cast<cl_uint>(repeat);
    if (devices)
      for (cl_uint i = 0; i < num_entries && i < static_cast<cl_uint>(repeat); ++i) devices[i] = first;
    return CL_SUCCESS;
  }
};

template <>
struct CHandler<ECLCall::clGetDeviceInfo> {
  static constexpr bool kCustom = true;
  static cl_int Call(cl_device_id device, cl_device_info name, size_t size, void* value,
                     size_t* size_ret) {
    CState& s = State();
    if (name == CL_DEVICE_NAME && s.m_bDeviceName)
      return AnswerText(s.m_kDeviceName, size, value, size_ret);
    if (name == CL_DEVICE_VERSION && s.m_bDeviceVersion)
      return AnswerText(s.m_kDeviceVersion, size, value, size_ret);
    if (name == CL_DEVICE_EXTENSIONS && s.m_bPrintf) {
      size_t length = 0;
      cl_int status = Real<ECLCall::clGetDeviceInfo, cl_int>(device, name, size_t(0),
                                                             static_cast<void*>(nullptr), &length);
      if (status != CL_SUCCESS) return status;
      std::vector<char> text(length + 1, '\0');
      status = Real<ECLCall::clGetDeviceInfo, cl_int>(device, name, length, static_cast<void*>(text.data()),
                                                      static_cast<size_t*>(nullptr));
      if (status != CL_SUCCESS) return status;
      return AnswerText(std::string(text.data()) + " cl_arm_printf", size, value, size_ret);
    }
    return Real<ECLCall::clGetDeviceInfo, cl_int>(device, name, size, value, size_ret);
  }
};

template <>
struct CHandler<ECLCall::clCreateContext> {
  static constexpr bool kCustom = true;
  typedef void(CL_CALLBACK* Notify)(const char*, const void*, size_t, void*);
  static cl_context Call(const cl_context_properties* properties, cl_uint num_devices,
                         const cl_device_id* devices, Notify pfn_notify, void* user_data,
                         cl_int* errcode_ret) {
    CState& s = State();
    std::vector<cl_context_properties> given, forwarded;
    CPrintfTarget target{nullptr, user_data};
    for (const cl_context_properties* p = properties; p && p[0] != 0; p += 2) {
      given.insert(given.end(), {p[0], p[1]});
      bool printfKey = p[0] == CL_PRINTF_CALLBACK_ARM || p[0] == CL_PRINTF_BUFFERSIZE_ARM;
      if (printfKey && s.m_bPrintf) {
        if (p[0] == CL_PRINTF_CALLBACK_ARM)
          target.m_pfnCallback = reinterpret_cast<decltype(target.m_pfnCallback)>(p[1]);
      } else {
        forwarded.insert(forwarded.end(), {p[0], p[1]});
      }
    }
    if (properties) given.push_back(0);
    forwarded.push_back(0);
    {
      std::lock_guard<std::mutex> lock(s.m_kMutex);
      s.m_kLastContextProperties = given;
    }
    // Repeated devices stand for one.
    std::vector<cl_device_id> unique;
    for (cl_uint i = 0; devices && i < num_devices; ++i)
      if (std::find(unique.begin(), unique.end(), devices[i]) == unique.end()) unique.push_back(devices[i]);
    cl_context context = Real<ECLCall::clCreateContext, cl_context>(
        properties ? static_cast<const cl_context_properties*>(forwarded.data()) : properties,
        devices ? static_cast<cl_uint>(unique.size()) : num_devices,
        devices ? static_cast<const cl_device_id*>(unique.data()) : devices, pfn_notify, user_data,
        errcode_ret);
    if (context && target.m_pfnCallback) {
      std::lock_guard<std::mutex> lock(s.m_kMutex);
      s.m_kPrintfTargets[context] = target;
    }
    return context;
  }
};

template <>
struct CHandler<ECLCall::clFinish> {
  static constexpr bool kCustom = true;
  static cl_int Call(cl_command_queue queue) {
    cl_int status = Real<ECLCall::clFinish, cl_int>(queue);
    CState& s = State();
    if (status != CL_SUCCESS || !s.m_bPrintf) return status;
    cl_context context = nullptr;
    if (Real<ECLCall::clGetCommandQueueInfo, cl_int>(queue, cl_command_queue_info(CL_QUEUE_CONTEXT),
                                                     sizeof(context), static_cast<void*>(&context),
                                                     static_cast<size_t*>(nullptr)) != CL_SUCCESS)
      return status;
    CPrintfTarget target{nullptr, nullptr};
    {
      std::lock_guard<std::mutex> lock(s.m_kMutex);
      auto it = s.m_kPrintfTargets.find(context);
      if (it != s.m_kPrintfTargets.end()) target = it->second;
    }
    if (target.m_pfnCallback) {
      const char text[] = TESTCL_PRINTF_TEXT;
      target.m_pfnCallback(text, sizeof(text) - 1, 1, target.m_pUserData);
    }
    return status;
  }
};

template <>
struct CHandler<ECLCall::clEnqueueReadBuffer> {
  static constexpr bool kCustom = true;
  static cl_int Call(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size, void* ptr,
                     cl_uint num_events, const cl_event* wait_list, cl_event* event) {
    const int delay = State().m_iReadDelayMs;
    if (delay <= 0 || blocking)
      return Real<ECLCall::clEnqueueReadBuffer, cl_int>(queue, buffer, blocking, offset, size, ptr, num_events,
                                                        wait_list, event);
    cl_context context = nullptr;
    cl_int status = Real<ECLCall::clGetCommandQueueInfo, cl_int>(
        queue, cl_command_queue_info(CL_QUEUE_CONTEXT), sizeof(context), static_cast<void*>(&context),
        static_cast<size_t*>(nullptr));
    if (status != CL_SUCCESS) return status;
    cl_event gate = Real<ECLCall::clCreateUserEvent, cl_event>(context, &status);
    if (!gate) return status;
    std::vector<cl_event> waits(wait_list, wait_list + (wait_list ? num_events : 0));
    waits.push_back(gate);
    status = Real<ECLCall::clEnqueueReadBuffer, cl_int>(queue, buffer, blocking, offset, size, ptr,
                                                        static_cast<cl_uint>(waits.size()),
                                                        static_cast<const cl_event*>(waits.data()), event);
    // The timer keeps the context until it has let go of the event; the
    // library's destructor joins it.
    Real<ECLCall::clRetainContext, cl_int>(context);
    std::thread timer([gate, context, delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      Real<ECLCall::clSetUserEventStatus, cl_int>(gate, cl_int(CL_COMPLETE));
      Real<ECLCall::clReleaseEvent, cl_int>(gate);
      Real<ECLCall::clReleaseContext, cl_int>(context);
    });
    CState& s = State();
    std::lock_guard<std::mutex> lock(s.m_kMutex);
    s.m_kTimers.push_back(std::move(timer));
    return status;
  }
};

// cl_arm_import_memory.
const cl_import_properties_arm kImportTypeHost = 0x40B3;

struct CMapping {
  void* m_pAddress;
  size_t m_uiSize;
};

void CL_CALLBACK Unmap(cl_mem, void* user) {
  CMapping* mapping = static_cast<CMapping*>(user);
  munmap(mapping->m_pAddress, mapping->m_uiSize);
  delete mapping;
}

template <>
struct CHandler<ECLCall::clImportMemoryARM> {
  static constexpr bool kCustom = true;
  static const cl_mem_flags kHostPointerFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;

  static cl_mem Call(cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties,
                     void* memory, size_t size, cl_int* errcode_ret) {
    TestclImport call = {};
    call.flags = flags;
    call.memory = memory;
    call.fd = -1;
    call.size = size;
    cl_int status = CL_SUCCESS;
    cl_mem mem = Import(context, flags, properties, memory, size, call, status);
    call.status = status;
    {
      CState& s = State();
      std::lock_guard<std::mutex> lock(s.m_kMutex);
      ++s.m_iImports;
      s.m_kLastImport = call;
    }
    if (errcode_ret) *errcode_ret = status;
    return mem;
  }

 private:
  static cl_mem Import(cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties,
                       void* memory, size_t size, TestclImport& call, cl_int& status) {
    cl_import_properties_arm type = kImportTypeHost;
    for (size_t i = 0; properties; i += 2) {
      if (call.propertyCount < TESTCL_IMPORT_PROPERTIES) call.properties[call.propertyCount++] = properties[i];
      if (properties[i] <= 0) break;
      if (call.propertyCount < TESTCL_IMPORT_PROPERTIES) call.properties[call.propertyCount++] = properties[i + 1];
      if (properties[i] == CL_IMPORT_TYPE_ARM)
        type = properties[i + 1];
      else if (properties[i] != CL_IMPORT_TYPE_PROTECTED_ARM)
        return Fail(status, CL_INVALID_PROPERTY);
    }
    if ((flags & kHostPointerFlags) || !memory || size == 0) return Fail(status, CL_INVALID_VALUE);
    if (type == kImportTypeHost) return Wrap(context, flags, memory, size, nullptr, status);
    if (type != CL_IMPORT_TYPE_DMA_BUF_ARM) return Fail(status, CL_INVALID_VALUE);

    call.fd = *static_cast<const int*>(memory);
    struct stat info;
    if (fstat(call.fd, &info) != 0 || info.st_size < 0 || static_cast<size_t>(info.st_size) < size)
      return Fail(status, CL_INVALID_VALUE);
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, call.fd, 0);
    if (address == MAP_FAILED) return Fail(status, CL_OUT_OF_RESOURCES);
    return Wrap(context, flags, address, size, new CMapping{address, size}, status);
  }

  // A buffer of the loader on the memory; a mapping is undone with it.
  static cl_mem Wrap(cl_context context, cl_mem_flags flags, void* memory, size_t size, CMapping* mapping,
                     cl_int& status) {
    cl_mem mem = Real<ECLCall::clCreateBuffer, cl_mem>(context, flags | CL_MEM_USE_HOST_PTR, size, memory, &status);
    if (mapping && mem &&
        Real<ECLCall::clSetMemObjectDestructorCallback, cl_int>(mem, &Unmap, static_cast<void*>(mapping)) !=
            CL_SUCCESS) {
      Real<ECLCall::clReleaseMemObject, cl_int>(mem);
      mem = Fail(status, CL_OUT_OF_RESOURCES);
    }
    if (mapping && !mem) Unmap(nullptr, mapping);
    return mem;
  }

  static cl_mem Fail(cl_int& status, cl_int code) {
    status = code;
    return nullptr;
  }
};

// Fabricated mode: a new handle value, never dereferenced by anyone.
template <class T>
T Fabricated() {
  const uintptr_t n = ++State().m_uiFabricated;
  return reinterpret_cast<T>(uintptr_t(0xfab000000000) + n * 16);
}

template <class T>
void FabricateList(cl_uint entries, T* list, cl_uint* count, cl_uint n) {
  for (cl_uint k = 0; list && k < entries && k < n; ++k) list[k] = Fabricated<T>();
  if (count) *count = n;
}

// The result of call C in fabricated mode (see the head of the file).
template <ECLCall C, ECallKind K, class R, class... P>
R Fabricate(P... args) {
  const std::string name = kCallNames[static_cast<int>(C)];
  auto starts = [&name](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
  const bool fails = starts("clGet") || starts("clEnqueueMap") || starts("clEnqueueSVMMap") ||
                     starts("clEnqueueNativeKernel") || starts("clCreateSubDevices") ||
                     name.find("Callback") != std::string::npos;
  if constexpr (C == ECLCall::clGetPlatformIDs) {
    FabricateList(args..., 1);
    return CL_SUCCESS;
  } else if constexpr (C == ECLCall::clGetDeviceIDs) {
    auto list = [](cl_platform_id, cl_device_type, cl_uint entries, cl_device_id* devices, cl_uint* count) {
      FabricateList(entries, devices, count, 1);
    };
    list(args...);
    return CL_SUCCESS;
  } else if constexpr (C == ECLCall::clGetDeviceInfo) {
    auto text = [](cl_device_id, cl_device_info what, size_t size, void* value, size_t* size_ret) {
      if (what == CL_DEVICE_NAME) return AnswerText(TESTCL_FABRICATED_NAME, size, value, size_ret);
      if (what == CL_DEVICE_VERSION) return AnswerText(TESTCL_FABRICATED_VERSION, size, value, size_ret);
      return CL_INVALID_OPERATION;
    };
    return text(args...);
  } else if constexpr (C == ECLCall::clCreateKernelsInProgram) {
    auto list = [](cl_program, cl_uint entries, cl_kernel* kernels, cl_uint* count) {
      FabricateList(entries, kernels, count, kernels ? entries : 1);
    };
    list(args...);
    return CL_SUCCESS;
  } else if constexpr (K == ECallKind::OBJECT) {
    if (fails) return QV::FailedCallResult<K, R>(CL_INVALID_OPERATION, args...);
    cl_int* errcode_ret = std::get<sizeof...(P) - 1>(std::make_tuple(args...));
    if (errcode_ret) *errcode_ret = CL_SUCCESS;
    return Fabricated<R>();
  } else if constexpr (K == ECallKind::STATUS) {
    if (fails) return CL_INVALID_OPERATION;
    if constexpr (sizeof...(P) > 0) {
      using Last = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;
      if constexpr (std::is_same<Last, cl_event*>::value) {
        cl_event* event = std::get<sizeof...(P) - 1>(std::make_tuple(args...));
        if (event) *event = Fabricated<cl_event>();
      }
    }
    return CL_SUCCESS;
  } else {
    return QV::FailedCallResult<K, R>(CL_INVALID_OPERATION, args...);
  }
}

// Live-object counting.
template <class T>
constexpr bool IsCountedObject() {
  return std::is_same<T, cl_context>::value || std::is_same<T, cl_command_queue>::value ||
         std::is_same<T, cl_mem>::value || std::is_same<T, cl_program>::value ||
         std::is_same<T, cl_kernel>::value || std::is_same<T, cl_sampler>::value ||
         std::is_same<T, cl_event>::value;
}

// +1 for the retain calls, -1 for the release calls, 0 otherwise.
constexpr int ReferenceChange(ECLCall c) {
  switch (c) {
    case ECLCall::clRetainContext:
    case ECLCall::clRetainCommandQueue:
    case ECLCall::clRetainMemObject:
    case ECLCall::clRetainSampler:
    case ECLCall::clRetainProgram:
    case ECLCall::clRetainKernel:
    case ECLCall::clRetainEvent:
      return 1;
    case ECLCall::clReleaseContext:
    case ECLCall::clReleaseCommandQueue:
    case ECLCall::clReleaseMemObject:
    case ECLCall::clReleaseSampler:
    case ECLCall::clReleaseProgram:
    case ECLCall::clReleaseKernel:
    case ECLCall::clReleaseEvent:
      return -1;
    default:
      return 0;
  }
}

// One reference more (or less) on an object this library handed out; a
// retain or release of an object it does not know changes nothing.
void CountReference(const void* object, int change, bool created = false) {
  if (!object) return;
  CState& s = State();
  std::lock_guard<std::mutex> lock(s.m_kMutex);
  if (created) {
    s.m_kLiveReferences[object] = 1;
    return;
  }
  auto it = s.m_kLiveReferences.find(object);
  if (it == s.m_kLiveReferences.end()) return;
  it->second += change;
  if (it->second <= 0) s.m_kLiveReferences.erase(it);
}

// An event written through a cl_event* argument of a successful call.
template <class A>
void CountProducedEvent(A arg) {
  if constexpr (std::is_same<A, cl_event*>::value)
    if (arg && *arg) CountReference(*arg, 0, true);
}

template <ECLCall C, ECallKind K, class R, class... P>
void CountObjects(const R& result, P... args) {
  bool succeeded = false;
  if constexpr (K == ECallKind::STATUS)
    succeeded = result == CL_SUCCESS;
  else if constexpr (K == ECallKind::OBJECT || C == ECLCall::clSVMAlloc)
    succeeded = result != nullptr;
  if (!succeeded) return;
  if constexpr (ReferenceChange(C) != 0) {
    CountReference(static_cast<const void*>(std::get<0>(std::make_tuple(args...))), ReferenceChange(C));
  } else if constexpr (C == ECLCall::clCreateKernelsInProgram) {
    auto t = std::make_tuple(args...);
    cl_kernel* kernels = std::get<2>(t);
    cl_uint count = 0;
    if (std::get<3>(t))
      count = *std::get<3>(t);
    else if (kernels)
      Real<C, cl_int>(std::get<0>(t), cl_uint(0), static_cast<cl_kernel*>(nullptr), &count);
    for (cl_uint k = 0; kernels && k < count && k < std::get<1>(t); ++k) CountReference(kernels[k], 0, true);
  } else {
    if constexpr ((K == ECallKind::OBJECT && IsCountedObject<R>()) || C == ECLCall::clSVMAlloc)
      CountReference(result, 0, true);
    (CountProducedEvent(args), ...);
  }
}

template <>
struct CHandler<ECLCall::clSVMFree> {
  static constexpr bool kCustom = true;
  static void Call(cl_context context, void* pointer) {
    CState& s = State();
    if (pointer) {
      std::lock_guard<std::mutex> lock(s.m_kMutex);
      auto it = s.m_kLiveReferences.find(pointer);
      if (it == s.m_kLiveReferences.end() || !s.m_kLiveReferences.count(context)) {
        ++s.m_iStraySVMFrees;
        return;
      }
      s.m_kLiveReferences.erase(it);
    }
    Real<ECLCall::clSVMFree, void>(context, pointer);
  }
};

// Every exported call: the nested call, the failure, or the handler or loader.
template <ECLCall C, ECallKind K, class R, class... P>
R Enter(P... args) {
  CState& s = State();
  const int i = static_cast<int>(C);
  if (s.m_bFabricate) return Fabricate<C, K, R>(args...);
  if (s.m_apNested[i]) reinterpret_cast<R (*)(P...)>(s.m_apNested[i])(args...);
  if (s.m_abFailing[i]) return QV::FailedCallResult<K, R>(s.m_aiFailCode[i], args...);
  if constexpr (std::is_void<R>::value) {
    if constexpr (CHandler<C>::kCustom)
      CHandler<C>::Call(args...);
    else
      Real<C, R>(args...);
  } else {
    R result;
    if constexpr (CHandler<C>::kCustom)
      result = CHandler<C>::Call(args...);
    else
      result = Real<C, R>(args...);
    CountObjects<C, K, R>(result, args...);
    return result;
  }
}

// The address to export for call C, or null to leave it out.
template <ECLCall C>
void* Resolve(void* implementation) {
  CState& s = State();
  const int i = static_cast<int>(C);
  if (s.m_abDropped[i]) return nullptr;
  if (!CHandler<C>::kCustom && !s.m_apReal[i]) return nullptr;
  return implementation;
}

#define TESTCL_UNPAREN(...) __VA_ARGS__
#define VORN_CL_CALL(name, kind, ret, params, args) \
  ret Impl_##name params { return Enter<ECLCall::name, ECallKind::kind, ret>(TESTCL_UNPAREN args); }
#include "cl/calls.def"

}  // namespace

// The entry points are resolved when they are looked up, so that dropped ones
// are found missing.
extern "C" {
#define VORN_CL_CALL(name, kind, ret, params, args)                                  \
  decltype(&::name) testcl_resolve_##name() {                                      \
    return reinterpret_cast<decltype(&::name)>(                                    \
        Resolve<ECLCall::name>(reinterpret_cast<void*>(&Impl_##name)));            \
  }                                                                                \
  decltype(::name) name __attribute__((visibility("default"), ifunc("testcl_resolve_" #name)));
#include "cl/calls.def"

TESTCL_API size_t testcl_LastContextProperties(cl_context_properties* out, size_t capacity) {
  CState& s = State();
  std::lock_guard<std::mutex> lock(s.m_kMutex);
  for (size_t i = 0; i < capacity && i < s.m_kLastContextProperties.size(); ++i)
    out[i] = s.m_kLastContextProperties[i];
  return s.m_kLastContextProperties.size();
}

TESTCL_API int testcl_InitCall(cl_int* status, cl_uint* platforms) {
  CState& s = State();
  *status = s.m_iInitStatus;
  *platforms = s.m_uiInitPlatforms;
  return s.m_bInitCalled;
}

TESTCL_API int testcl_Fabricating(void) { return State().m_bFabricate ? 1 : 0; }

TESTCL_API long testcl_LiveObjects(void) {
  CState& s = State();
  std::lock_guard<std::mutex> lock(s.m_kMutex);
  return static_cast<long>(s.m_kLiveReferences.size());
}

TESTCL_API long testcl_StraySVMFrees(void) {
  CState& s = State();
  std::lock_guard<std::mutex> lock(s.m_kMutex);
  return s.m_iStraySVMFrees;
}

TESTCL_API int testcl_LastImport(TestclImport* last) {
  CState& s = State();
  std::lock_guard<std::mutex> lock(s.m_kMutex);
  if (last) *last = s.m_kLastImport;
  return s.m_iImports;
}
}
