// Handle calls that walk a program while another thread releases the handle
// that holds its only reference: each call holds the program from the scope
// lock on, so the release leaves it to the call (meant for ASan and TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Bool.h"
#include "Log.h"
#include "Program.h"
#include "cl/CLCreateContext.h"
#include "cl/CommandTestUtil.h"
#include "vorn/vorn.h"

namespace {

constexpr int kChildren = 300;
constexpr int kRounds = 30;

// A saved tree of kChildren programs with a condition each; the first also
// holds a context command that recorded no device, which matches any.
std::vector<char> SavedTree() {
  QV::CPointer<QV::CProgram> top = new QV::CProgram(QV_PROGRAM_ANY);
  for (int i = 0; i < kChildren; ++i) {
    QV::CPointer<QV::CProgram> child = new QV::CProgram(QV_PROGRAM_INIT);
    QV::CPointer<QV::CBool> condition = new QV::CBool(true);
    child->SetBooleanCondition(condition, true);
    if (i == 0) {
      QV::CPointer<QV::CCLCreateContext> context = new QV::CCLCreateContext;
      context->Record(nullptr, 0, nullptr, reinterpret_cast<cl_context>(0x2000));
      child->AttachCommand(context);
    }
    top->AttachCommand(child);
  }
  Vorn_Handle_s* handle = nullptr;
  std::vector<char> bytes;
  int size = 0;
  if (Vorn_CreateHandle(&handle) != QV_STATUS_OK) return bytes;
  top->IncrementReferences();  // the handle's
  if (Vorn_InsertTreeNode(handle, top.Get()) == QV_STATUS_OK && Vorn_GetBufferSize(handle, &size) == QV_STATUS_OK) {
    bytes.resize(static_cast<size_t>(size));
    if (Vorn_SaveToBuffer(handle, bytes.data(), size) != QV_STATUS_OK) bytes.clear();
  }
  Vorn_ReleaseHandle(handle);
  return bytes;
}

// The platform is opened on the main thread first: the compatibility check
// then only queries it from the calling thread.
class ReleaseRace : public vorn_test::CCLDeviceFixture {};

}  // namespace

TEST_F(ReleaseRace, CallsHoldTheProgramTheyWalk) {
  const unsigned long mask = QV::GetDebugMask();
  Vorn_SetDebugLevel(0);
  const std::vector<char> saved = SavedTree();
  ASSERT_FALSE(saved.empty());
  const struct {
    const char* what;
    int (*call)(Vorn_Handle_s*, QVProgram*);
  } cases[] = {
      {"Vorn_Reset", &Vorn_Reset},
      {"Vorn_CheckDriverCompatibility", &Vorn_CheckDriverCompatibility},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < kRounds; ++round) {
      Vorn_Handle_s* handle = nullptr;
      ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
      ASSERT_EQ(QV_STATUS_OK, Vorn_LoadByBuffer(handle, saved.data(), static_cast<int>(saved.size())));
      QVObject* node = nullptr;
      ASSERT_EQ(QV_STATUS_OK, Vorn_GetTreeNode(handle, 0, &node));
      auto* program = static_cast<QVProgram*>(node);
      std::atomic<int> calls{0}, unexpected{QV_STATUS_OK};
      std::thread caller([&] {
        for (int status = QV_STATUS_OK; status != QV_STATUS_NO_HANDLE; ++calls) {
          status = c.call(handle, program);
          if (status != QV_STATUS_OK && status != QV_STATUS_NO_HANDLE) unexpected = status;
        }
      });
      while (calls.load() < 1 + round % 3) std::this_thread::yield();
      EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
      caller.join();
      EXPECT_EQ(QV_STATUS_OK, unexpected.load()) << "round " << round;
    }
  }
  QVDebug_SetLevel(mask);
}
