// The JSON dump as a file: streamed as it is written, and counted before it
// is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CraftedBodies.h"
#include "DummyCommand.h"
#include "JsonLog.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"

using namespace QV;

namespace {

// Keeps what it is given, and the largest piece.
class CPieces : public CJsonSink {
 public:
  void Write(const char* data, size_t size) override {
    m_kText.append(data, size);
    m_uiLargest = std::max(m_uiLargest, size);
  }
  std::string m_kText;
  size_t m_uiLargest = 0;
};

}  // namespace

TEST(JsonDump, StreamedTextIsTheTextKeptInMemory) {
  CPointer<CProgram> root = vorn_test::SharedChain(6);
  CStaticData* data = new CStaticData;
  std::vector<char> bytes(100, 'x');
  data->Record(bytes.data(), bytes.size());
  root->AttachCommand(data);
  CJsonLog kept;
  root->DumpLog(kept);
  CPieces pieces;
  CJsonLog streamed(&pieces);
  root->DumpLog(streamed);
  EXPECT_EQ(kept.Text(), pieces.m_kText);
  EXPECT_EQ("", streamed.Text());
  EXPECT_LT(pieces.m_uiLargest, 300u);  // nothing gathered before it is handed on
}

TEST(JsonDump, ObjectsAreCountedPerPathUpToTheLimit) {
  std::vector<char> body = vorn_test::SharedChainBody(20);
  CStream stream;
  ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  EXPECT_EQ((uint64_t{1} << 21) - 1, CJsonLog::CountObjects(stream.GetObjectAt(0), CStream::MAX_VISITS));
  EXPECT_EQ(1001u, CJsonLog::CountObjects(stream.GetObjectAt(0), 1000));
  EXPECT_EQ(CStream::MAX_VISITS + 1, CJsonLog::CountObjects(vorn_test::SharedChain(60).Get(), CStream::MAX_VISITS));
  EXPECT_EQ(1u, CJsonLog::CountObjects(CPointer<CDummyCommand>(new CDummyCommand).Get(), 10));
}
