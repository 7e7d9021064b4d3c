// The JSON dump as a file: valid JSON whatever the names, streamed as it is
// written, and counted before it is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

TEST(JsonDump, NamesOfEveryByteParseAsJson) {
  const std::vector<std::string> names = {
      "plain name",          "quote \" and backslash \\", "line\nfeed\r\ttab",
      "\x01\x1f\x7f controls", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "bad \xff \xc3 \xed\xa0\x80 \xc0\xaf bytes"};
  CPointer<CProgram> root(new CProgram(QV_PROGRAM_ANY));
  root->SetName(names[0].c_str());
  for (size_t i = 1; i < names.size(); ++i) {
    CDummyCommand* c = new CDummyCommand;
    c->SetName(names[i].c_str());
    root->AttachCommand(c);
  }
  const std::string path = ::testing::TempDir() + "vorn_names.json";
  ASSERT_EQ(QV_STATUS_OK, SaveJsonDump(root.Get(), path.c_str()));

  // Names without special bytes come out as they were.
  EXPECT_NE(std::string::npos, ReadFile(path).find("\"Name    \" : \"plain name\""));
  EXPECT_NE(std::string::npos, ReadFile(path).find("\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""));
  // The names read back, the bytes that are not UTF-8 as U+0080 to U+00FF.
  const std::string script = ::testing::TempDir() + "vorn_names.py";
  std::ofstream(script) << "import json, sys\n"
                           "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                           "names = [d['Name    ']] + [c['Name    '] for c in d['Commands'] if 'Name    ' in c]\n"
                           "out = open(sys.argv[2], 'wb')\n"
                           "for n in names: out.write(n.encode('utf-8', 'surrogatepass') + b'|')\n";
  const std::string result = ::testing::TempDir() + "vorn_names.out";
  int status = std::system(("python3 " + script + " " + path + " " + result).c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(0, status) << ReadFile(path);
  std::string expected;
  for (size_t i = 0; i + 1 < names.size(); ++i) expected += names[i] + "|";
  expected += "bad \xc3\xbf \xc3\x83 \xc3\xad\xc2\xa0\xc2\x80 \xc3\x80\xc2\xaf bytes|";
  EXPECT_EQ(expected, ReadFile(result));
  for (const std::string& p : {path, script, result}) std::remove(p.c_str());
}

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
