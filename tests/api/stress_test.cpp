// Eight threads mixing every handle API call on private handles, on handles
// shared by all of them, and on a handle that one thread keeps releasing and
// re-creating while the others run, save and load on it. Meant for the
// sanitizer builds (use after free, races, deadlocks); the final state of the
// private and shared handles is checked exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Bool.h"
#include "Config.h"
#include "Log.h"
#include "Program.h"
#include "api/handle.h"
#include "vorn/vorn.h"

namespace {

constexpr int kThreads = 8;
constexpr int kShared = 2;
constexpr size_t kInputBytes = 64;
// Long enough for every mix of calls to meet; bounded in iterations too.
constexpr auto kDuration = std::chrono::seconds(4);
constexpr int kMaxIterations = 1000000;
// Lists stay short enough for a save per call.
constexpr int kMaxTreeNodes = 64;

// Every program here has this one shape, so a list of n of them saves to n
// times the bytes of one.
QVProgram* MakeProgram(void* recordedInput) {
  static char bytes[16] = "vorn stress";
  QVProgram* p = nullptr;
  if (Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &p) != QV_STATUS_OK) return nullptr;
  Vorn_TreeNodeAttachStaticData(p, bytes, sizeof(bytes));
  Vorn_TreeNodeAttachHostPtr(p, E_VORN_HOST_SOURCE_INPUT, 0, recordedInput, kInputBytes);
  return p;
}

int BufferSize(Vorn_Handle_s* handle) {
  int size = -1;
  return Vorn_GetBufferSize(handle, &size) == QV_STATUS_OK ? size : -1;
}

int TreeNodeCount(Vorn_Handle_s* handle) {
  int count = -1;
  return Vorn_GetTreeNodeCount(handle, &count) == QV_STATUS_OK ? count : -1;
}

bool OneOf(int status, std::initializer_list<int> allowed) {
  for (int s : allowed)
    if (status == s) return true;
  return false;
}

class HandleStress : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ulMask = QV::GetDebugMask();
    Vorn_SetDebugLevel(0);
    Vorn_Handle_s* h = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&h));
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(h, MakeProgram(m_acRecorded)));
    m_iOneSize = BufferSize(h);
    ASSERT_GT(m_iOneSize, 0);
    m_kTemplate.resize(static_cast<size_t>(m_iOneSize));
    ASSERT_EQ(QV_STATUS_OK, Vorn_SaveToBuffer(h, m_kTemplate.data(), m_iOneSize));
    m_kTemplatePath = Path("template");
    ASSERT_EQ(QV_STATUS_OK, Vorn_SaveToFile(h, m_kTemplatePath.c_str()));
    ASSERT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(h));
  }
  void TearDown() override {
    std::remove(m_kTemplatePath.c_str());
    QVDebug_SetLevel(m_ulMask);
  }
  static std::string Path(const std::string& what) {
    return ::testing::TempDir() + "vorn_stress_" + std::to_string(getpid()) + "_" + what + ".bin";
  }

  unsigned long m_ulMask = 0;
  char m_acRecorded[kInputBytes] = {};
  int m_iOneSize = 0;
  std::vector<char> m_kTemplate;
  std::string m_kTemplatePath;
};

// What one worker did to a shared handle.
struct CSharedCount {
  std::atomic<int> inserted{0}, removed{0}, loaded{0};
};

TEST_F(HandleStress, MixedCallsOnPrivateSharedAndReleasedHandles) {
  Vorn_Handle_s* shared[kShared] = {};
  for (auto& h : shared) ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&h));
  Vorn_Handle_s* own[kThreads] = {};
  for (auto& h : own) ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&h));
  CSharedCount counts[kShared];
  // The program that every incarnation of the released handle holds; the
  // test keeps a reference of its own.
  QV::CPointer<QV::CProgram> resident(MakeProgram(m_acRecorded));
  resident->DecrementReferences();  // only the pointer's reference stays
  std::atomic<Vorn_Handle_s*> victim{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  const auto deadline = std::chrono::steady_clock::now() + kDuration;

  auto expect = [&](bool ok) {
    if (!ok) ++unexpected;
  };

  // Thread 0 keeps releasing and re-creating the victim handle.
  auto releaser = [&] {
    for (int i = 0; i < kMaxIterations && std::chrono::steady_clock::now() < deadline; ++i) {
      Vorn_Handle_s* h = nullptr;
      expect(Vorn_CreateHandle(&h) == QV_STATUS_OK);
      resident->IncrementReferences();  // the handle's
      expect(Vorn_InsertTreeNode(h, resident.Get()) == QV_STATUS_OK);
      victim = h;
      std::this_thread::yield();
      expect(Vorn_Run(h, QV_PROGRAM_EXECUTE, resident.Get()) == QV_STATUS_OK);
      expect(Vorn_ReleaseHandle(h) == QV_STATUS_OK);
    }
    stop = true;
  };

  auto worker = [&](int t) {
    std::mt19937 random(static_cast<unsigned>(t) * 7919u);
    std::vector<char> input(kInputBytes, static_cast<char>(t));
    Vorn_Handle_s* mine = own[t];
    int count = 0;  // tree nodes of mine
    std::vector<QVProgram*> inShared[kShared];
    const std::string path = Path("thread" + std::to_string(t));
    const int64_t properties[] = {0x40B0, t};
    const int templateSize = static_cast<int>(m_kTemplate.size());

    auto pick = [&](Vorn_Handle_s* h, int n) -> QVProgram* {
      if (n <= 0) return nullptr;
      QVObject* node = nullptr;
      if (Vorn_GetTreeNode(h, static_cast<uint32_t>(random() % n), &node) != QV_STATUS_OK) return nullptr;
      return static_cast<QVProgram*>(node);
    };

    for (int i = 0; i < kMaxIterations && !stop; ++i) {
      const int k = static_cast<int>(random() % kShared);
      Vorn_Handle_s* s = shared[k];
      int action = static_cast<int>(random() % 16);
      // Full lists shrink instead of growing.
      if (count >= kMaxTreeNodes && (action == 0 || action == 2)) action = 1;
      if ((action == 5 || action == 7) && TreeNodeCount(s) >= kMaxTreeNodes) action = 6;
      switch (action) {
        case 0: {  // private: insert a new program
          expect(Vorn_InsertTreeNode(mine, MakeProgram(m_acRecorded)) == QV_STATUS_OK);
          ++count;
          break;
        }
        case 1: {  // private: remove one, and release it
          QVProgram* p = pick(mine, count);
          if (!p) break;
          expect(Vorn_RemoveTreeNode(mine, p) == QV_STATUS_OK);
          expect(Vorn_TreeNodeRelease(p) == QV_STATUS_OK);
          --count;
          break;
        }
        case 2:  // private: load from the buffer or the file
          expect((random() % 2 ? Vorn_LoadByBuffer(mine, m_kTemplate.data(), templateSize)
                               : Vorn_LoadByFile(mine, m_kTemplatePath.c_str())) == QV_STATUS_OK);
          ++count;
          break;
        case 3: {  // private: save, check the size, load the file back into it
          expect(BufferSize(mine) == (count ? count * m_iOneSize : -1));
          if (count == 0 || 2 * count > kMaxTreeNodes) break;
          expect(Vorn_SaveToFile(mine, path.c_str()) == QV_STATUS_OK);
          expect(Vorn_LoadByFile(mine, path.c_str()) == QV_STATUS_OK);
          count *= 2;
          break;
        }
        case 4: {  // private: bind, configure, reset and run one
          QVProgram* p = pick(mine, count);
          if (!p) break;
          expect(Vorn_SetHostPtr(mine, p, E_VORN_HOST_SOURCE_INPUT, 0, input.data()) == QV_STATUS_OK);
          expect(Vorn_SetCLContextExtendedProp(mine, properties, 2, p) == QV_STATUS_OK);
          expect(Vorn_SetFunc4Fd(mine, nullptr, nullptr, nullptr, nullptr, p) == QV_STATUS_OK);
          expect(Vorn_Reset(mine, p) == QV_STATUS_OK);
          expect(Vorn_Run(mine, QV_PROGRAM_EXECUTE, p) == QV_STATUS_OK);
          break;
        }
        case 5:  // shared: insert a new program of this thread
          inShared[k].push_back(MakeProgram(m_acRecorded));
          expect(Vorn_InsertTreeNode(s, inShared[k].back()) == QV_STATUS_OK);
          ++counts[k].inserted;
          break;
        case 6: {  // shared: remove one of this thread's, and release it
          if (inShared[k].empty()) break;
          QVProgram* p = inShared[k].back();
          inShared[k].pop_back();
          expect(Vorn_RemoveTreeNode(s, p) == QV_STATUS_OK);
          expect(Vorn_TreeNodeRelease(p) == QV_STATUS_OK);
          ++counts[k].removed;
          break;
        }
        case 7:  // shared: load
          expect(Vorn_LoadByBuffer(s, m_kTemplate.data(), templateSize) == QV_STATUS_OK);
          ++counts[k].loaded;
          break;
        case 8: {  // shared: save to a buffer of the size asked for
          int size = BufferSize(s);
          if (size <= 0) break;
          expect(size % m_iOneSize == 0);
          std::vector<char> bytes(static_cast<size_t>(size) + 4 * static_cast<size_t>(m_iOneSize));
          // The list may have grown meanwhile: 16 then.
          expect(OneOf(Vorn_SaveToBuffer(s, bytes.data(), static_cast<int>(bytes.size())),
                       {QV_STATUS_OK, QV_STATUS_STREAM_FAILED}));
          break;
        }
        case 9: {  // shared: bind and run one of this thread's
          if (inShared[k].empty()) break;
          QVProgram* p = inShared[k][random() % inShared[k].size()];
          expect(Vorn_SetHostPtr(s, p, E_VORN_HOST_SOURCE_INPUT, 0, input.data()) == QV_STATUS_OK);
          expect(Vorn_Run(s, QV_PROGRAM_EXECUTE, p) == QV_STATUS_OK);
          break;
        }
        case 10:  // shared: settings of every tree node, and the getters
          expect(
              OneOf(Vorn_SetCLContextExtendedProp(s, properties, 2, nullptr), {QV_STATUS_OK, QV_STATUS_NOTHING_FOUND}));
          expect(OneOf(Vorn_SetFunc4Fd(s, nullptr, nullptr, nullptr, nullptr, nullptr),
                       {QV_STATUS_OK, QV_STATUS_NOTHING_FOUND}));
          expect(TreeNodeCount(s) >= 0);
          break;
        case 11: {  // released handle: run, configure, save and load, stale or not
          Vorn_Handle_s* v = victim;
          if (!v) break;
          expect(OneOf(Vorn_Run(v, QV_PROGRAM_EXECUTE, resident.Get()),
                       {QV_STATUS_OK, QV_STATUS_STREAM_FAILED, QV_STATUS_NO_HANDLE}));
          expect(OneOf(Vorn_SetFunc4Fd(v, nullptr, nullptr, nullptr, nullptr, resident.Get()),
                       {QV_STATUS_OK, QV_STATUS_NO_HANDLE, QV_STATUS_NOTHING_FOUND}));
          expect(OneOf(Vorn_SetHostPtr(v, resident.Get(), E_VORN_HOST_SOURCE_INPUT, 0, input.data()),
                       {QV_STATUS_OK, QV_STATUS_NO_HANDLE}));
          break;
        }
        case 12: {
          Vorn_Handle_s* v = victim;
          if (!v) break;
          int size = 0;
          expect(OneOf(Vorn_GetBufferSize(v, &size), {QV_STATUS_OK, QV_STATUS_STREAM_FAILED, QV_STATUS_NO_HANDLE}));
          expect(OneOf(Vorn_LoadByBuffer(v, m_kTemplate.data(), templateSize), {QV_STATUS_OK, QV_STATUS_NO_HANDLE}));
          expect(OneOf(Vorn_SaveToFile(v, path.c_str()), {QV_STATUS_OK, QV_STATUS_STREAM_FAILED, QV_STATUS_NO_HANDLE}));
          break;
        }
        default: {  // process-wide settings
          bool enable = false;
          expect(Vorn_GetEnable(&enable) == QV_STATUS_OK && enable);
          expect(Vorn_SetEnable(true) == QV_STATUS_OK);
          expect(Vorn_SetDebugLevel(0) == QV_STATUS_OK);
          expect(Vorn_SetControl(nullptr, 30, static_cast<int>(random() % 2)) == QV_STATUS_OK);
          break;
        }
      }
    }
    // This thread's part of the final state.
    expect(TreeNodeCount(mine) == count);
    expect(BufferSize(mine) == (count ? count * m_iOneSize : -1));
    std::remove(path.c_str());
  };

  std::vector<std::thread> threads;
  threads.emplace_back(releaser);
  for (int t = 1; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();
  Vorn_SetControl(nullptr, 30, 0);

  EXPECT_EQ(0, unexpected.load());
  for (int k = 0; k < kShared; ++k) {
    int expected = counts[k].inserted - counts[k].removed + counts[k].loaded;
    EXPECT_EQ(expected, TreeNodeCount(shared[k])) << k;
    EXPECT_EQ(expected ? expected * m_iOneSize : -1, BufferSize(shared[k])) << k;
    EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(shared[k]));
  }
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(own[t]));
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(own[0]));
  EXPECT_EQ(1, resident->GetReferences()) << "every handle gave back what it took";
}

// Saves of a handle while another thread runs it: each save waits for the
// run in progress, so none sees a frame half-done (the frame holds its flag
// true from its first command to its last) or races with it.
TEST(HandleSaveDuringRun, SavesSeeOnlyWholeFrames) {
  const unsigned long mask = QV::GetDebugMask();
  Vorn_SetDebugLevel(0);
  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  QVProgram* program = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program));
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
  QV::CPointer<QV::CProgram> frame(new QV::CProgram(QV_PROGRAM_EXECUTE));
  QV::CPointer<QV::CBool> busy(new QV::CBool(false));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(QV_STATUS_OK, frame->AttachCommand(new QV::CUpdateBool(busy, true)));
  ASSERT_EQ(QV_STATUS_OK, frame->AttachCommand(new QV::CUpdateBool(busy, false)));
  ASSERT_EQ(QV_STATUS_OK, program->AttachCommand(frame));

  const std::string path = ::testing::TempDir() + "vorn_save_during_run_" + std::to_string(getpid()) + ".bin";
  auto toBuffer = [handle]() {
    int size = 0;
    std::vector<char> bytes;
    if (Vorn_GetBufferSize(handle, &size) != QV_STATUS_OK) return bytes;
    bytes.resize(static_cast<size_t>(size));
    if (Vorn_SaveToBuffer(handle, bytes.data(), size) != QV_STATUS_OK) bytes.clear();
    return bytes;
  };
  auto toFile = [handle, &path]() {
    std::vector<char> bytes;
    if (Vorn_SaveToFile(handle, path.c_str()) != QV_STATUS_OK) return bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
  };
  const struct {
    const char* what;
    std::function<std::vector<char>()> save;
    int times;
  } saves[] = {{"to a buffer", toBuffer, 300}, {"to a file", toFile, 30}};

  for (const auto& s : saves) {
    SCOPED_TRACE(s.what);
    const std::vector<char> idle = s.save();
    ASSERT_FALSE(idle.empty());
    std::atomic<bool> done{false};
    std::atomic<int> runs{0}, failedRuns{0};
    std::thread runner([&] {
      for (int i = 0; i < 1000000 && !done; ++i) {
        if (Vorn_Run(handle, QV_PROGRAM_EXECUTE, program) != QV_STATUS_OK) ++failedRuns;
        ++runs;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runs == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    int halfDone = 0;
    for (int i = 0; i < s.times; ++i) halfDone += s.save() != idle;
    done = true;
    runner.join();
    EXPECT_GT(runs, 0);
    EXPECT_EQ(0, failedRuns);
    EXPECT_EQ(0, halfDone);
  }
  std::remove(path.c_str());
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
  QVDebug_SetLevel(mask);
}

}  // namespace
