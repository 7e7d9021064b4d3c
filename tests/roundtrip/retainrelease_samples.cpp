#include <cstdint>

#include "Samples.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"

using namespace QV;

namespace {

// A command of the class recording the handle value `value`.
template <class C>
vorn_test::SampleMaker RecordsHandle(uintptr_t value) {
  return [value] {
    C* command = new C;
    command->SetName("refs");
    command->Record(reinterpret_cast<typename C::Handle>(value));
    return command;
  };
}

}  // namespace

VORN_SAMPLE("CCLRetainContext", RecordsHandle<CCLRetainContext>(0x2000));
VORN_SAMPLE("CCLReleaseContext", RecordsHandle<CCLReleaseContext>(0x2000));
VORN_SAMPLE("CCLReleaseCommandQueue", RecordsHandle<CCLReleaseCommandQueue>(0x3000));
VORN_SAMPLE("CCLRetainCommandQueue", RecordsHandle<CCLRetainCommandQueue>(0x3000));
VORN_SAMPLE("CCLRetainMemObject", RecordsHandle<CCLRetainMemObject>(0x4000));
VORN_SAMPLE("CCLReleaseMemObject", RecordsHandle<CCLReleaseMemObject>(0x4000));
VORN_SAMPLE("CCLRetainProgram", RecordsHandle<CCLRetainProgram>(0x5000));
VORN_SAMPLE("CCLReleaseProgram", RecordsHandle<CCLReleaseProgram>(0x5000));
VORN_SAMPLE("CCLRetainKernel", RecordsHandle<CCLRetainKernel>(0x6000));
VORN_SAMPLE("CCLReleaseKernel", RecordsHandle<CCLReleaseKernel>(0x6000));
VORN_SAMPLE("CCLRetainEvent", RecordsHandle<CCLRetainEvent>(0x7000));
VORN_SAMPLE("CCLReleaseEvent", RecordsHandle<CCLReleaseEvent>(0x7000));
