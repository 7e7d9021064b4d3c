// Small crafted files loaded through the handle API: what they may make a
// run or a dump do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CraftedBodies.h"
#include "cl/CommandTestUtil.h"
#include "vorn/vorn.h"

using vorn_test::CLogCapture;

namespace {

class CraftedFile : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_handle) Vorn_ReleaseHandle(m_handle);
  }
  QVProgram* Load(const std::vector<char>& body) {
    EXPECT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_handle));
    EXPECT_EQ(QV_STATUS_OK, Vorn_LoadByBuffer(m_handle, body.data(), static_cast<int>(body.size())));
    QVObject* node = nullptr;
    EXPECT_EQ(QV_STATUS_OK, Vorn_GetTreeNode(m_handle, 0, &node));
    return static_cast<QVProgram*>(node);
  }
  // Binds the copy's tensors and runs its execution stage.
  int RunCopy(QVProgram* program, std::vector<unsigned char>& src, std::vector<unsigned char>& dst) {
    EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, program, E_VORN_HOST_SOURCE_INPUT, 0, src.data()));
    EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, program, E_VORN_HOST_SOURCE_OUTPUT, 0, dst.data()));
    return Vorn_Run(m_handle, QV_PROGRAM_EXECUTE, program);
  }

  Vorn_Handle_s* m_handle = nullptr;
};

}  // namespace

TEST_F(CraftedFile, CopyMovingFarMoreThanItsDestinationIsRefused) {
  QVProgram* program = Load(vorn_test::QuadraticCopyBody());
  std::vector<unsigned char> src(size_t{1} << 20, 7), dst(size_t{1} << 20, 0xee);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, RunCopy(program, src, dst));
  EXPECT_EQ(1, log.Count("CMemoryCopy: 1099511627776 bytes moved exceed 16 times the range of pDst(0x20000000)"));
  EXPECT_EQ(std::vector<unsigned char>(dst.size(), 0xee), dst);
}

TEST_F(CraftedFile, ZeroStrideCopyKeepsTheLastSourceByte) {
  QVProgram* program = Load(vorn_test::ZeroStrideCopyBody());
  std::vector<unsigned char> src = {1, 2, 3, 4}, dst = {0xee};
  EXPECT_EQ(QV_STATUS_OK, RunCopy(program, src, dst));
  EXPECT_EQ(4, dst[0]);
}

// A 20-level chain of shared children loads (2^21 - 1 visits); one more
// level than a load allows is refused by the dump before it writes anything.
TEST_F(CraftedFile, DumpOfSharedChainsStreamsOrIsRefused) {
  QVProgram* program = Load(vorn_test::SharedChainBody(20));
  EXPECT_EQ(QV_STATUS_OK, Vorn_TreeNodeDumpJsonFile(program, "/dev/null"));

  QV::CPointer<QV::CProgram> deeper = vorn_test::SharedChain(24);
  const std::string path = ::testing::TempDir() + "vorn_crafted_dump.json";
  {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("old", f);
    std::fclose(f);
  }
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_JSON_SAVE_FAILED, Vorn_TreeNodeDumpJsonFile(deeper.Get(), path.c_str()));
  EXPECT_EQ(1, log.Count("JSON dump of CProgram refused: more than 16777216 object visits, more than a load allows"));
  char old[8] = {};
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(3u, std::fread(old, 1, sizeof(old), f));
  std::fclose(f);
  EXPECT_STREQ("old", old);
  ::unlink(path.c_str());
}
