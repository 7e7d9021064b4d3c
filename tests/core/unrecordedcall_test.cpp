// The marker of an unrecorded call: its bytes, its round trip through a file,
// its JSON dump, the replay that stops at it and the line its program's pop
// logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Bool.h"
#include "ContextTls.h"
#include "DummyCommand.h"
#include "JsonLog.h"
#include "Program.h"
#include "Stream.h"
#include "StreamTestUtil.h"
#include "UnrecordedCall.h"
#include "cl/CommandTestUtil.h"
#include "vorn/QVCore.h"

using namespace QV;

namespace {

// The level-2 lines written while fn runs, their "file:line: " cut off.
std::vector<std::string> Errors(const std::function<void()>& fn) {
  vorn_test::CLogCapture log;
  fn();
  std::vector<std::string> errors;
  for (const CLogEntry& e : log.Stop()) {
    // Entries of other priorities are skipped, so a test that expects no errors still passes when
    // the run logs at other levels.
    if (e.m_iPriority != LOG_ERROR) continue;
    // The first ": " ends the prefix, because the colon between file and line has no space after
    // it: "a.cpp:12: text" gives "text". The final newline goes too, so expected strings are
    // written without one.
    std::string text = e.m_kText.substr(e.m_kText.find(": ") + 2);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    errors.push_back(text);
  }
  return errors;
}

const char kStopped[] = "'clCreateSubBuffer' was not recorded: the program cannot be replayed past it.";

// A program of a probe that runs, the marker, and a probe that must not run.
struct CMarkedProgram {
  explicit CMarkedProgram(QVProgramType mask = QV_PROGRAM_ANY) : program(new CProgram(mask)) {
    // Attach order is replay order. A replay that stops at the marker leaves `before` true and
    // `after` false, and the tests read the stop from that pair.
    program->AttachCommand(new CUpdateBool(before, true));
    program->AttachCommand(new CUnrecordedCall("clCreateSubBuffer"));
    program->AttachCommand(new CUpdateBool(after, true));
  }
  CPointer<CBool> before{new CBool}, after{new CBool};
  CPointer<CProgram> program;
};

TEST(UnrecordedCall, RecordIsTheClassAndTheCallsName) {
  CPointer<CUnrecordedCall> marker(new CUnrecordedCall("clEnqueueCopyImage"));
  // The 63 bytes are 10 for the marker, 4 + 15 for the length and text of the class name, 8 for
  // the ID, 4 for the zero length of the empty name, and 4 + 18 for the call.
  std::vector<char> body = vorn_test::SaveBody({marker});
  // Marker, class name, ID, empty name, the call's name.
  ASSERT_EQ(size_t(10 + 4 + 15 + 8 + 4 + 4 + 18), body.size());
  // The explicit sizes keep the zero bytes inside the literals, which would otherwise end the
  // strings early. Offset 37 is 10 + 4 + 15 + 8, so the comparison steps over the ID, which
  // differs from run to run.
  EXPECT_EQ(std::string("\x0f\0\0\0CUnrecordedCall", 19), std::string(body.data() + 10, 19));
  EXPECT_EQ(std::string("\0\0\0\0\x12\0\0\0clEnqueueCopyImage", 26), std::string(body.data() + 37, 26));
  // The disk size leaves out the 10 leading bytes: 63 - 10 = 53.
  EXPECT_EQ(static_cast<int>(body.size()) - 10, marker->GetDiskUsed());
}

TEST(UnrecordedCall, FileRoundTripKeepsTheMarkerThatStopsTheReplay) {
  CMarkedProgram recorded;
  const std::string path = ::testing::TempDir() + "vorn_unrecorded.vorn";
  {
    // The saving stream lives only in this block, so it is gone before the file is loaded.
    CStream stream;
    stream.Insert(recorded.program);
    ASSERT_EQ(1, stream.Save(path.c_str()));
  }
  CStream loaded;
  ASSERT_EQ(1, loaded.Load(path.c_str()));
  std::remove(path.c_str());
  ASSERT_EQ(1, loaded.GetObjectCount());
  CProgram* program = loaded.GetObjectAt(0)->As<CProgram>();
  ASSERT_NE(nullptr, program);
  const CUnrecordedCall* marker = FirstUnrecordedCall(program);
  ASSERT_NE(nullptr, marker);
  EXPECT_EQ("clCreateSubBuffer", marker->GetCall());
  // The link from command to program has to be there after a load too, not only after
  // AttachCommand.
  EXPECT_EQ(program, marker->GetAttachedProgram());

  CJsonLog log;
  program->DumpLog(log);
  char expected[256];
  // The address and size are known only at run time, so the expected text is built here. It is
  // searched for rather than compared whole, since the marker is just one part of the program's
  // dump.
  std::snprintf(expected, sizeof expected,
                "{\n\"Object  \" : \"%p\",\n\"RTTI    \" : \"CUnrecordedCall\",\n\"Name    \" : \"none\",\n"
                "\"DiskUsed\" : \"%d\",\n\"m_szCall\" : \"clCreateSubBuffer\"\n}",
                static_cast<const void*>(marker), marker->GetDiskUsed());
  EXPECT_NE(std::string::npos, log.Text().find(expected)) << log.Text();

  // The loaded probes are the loaded booleans: they say what ran.
  CUpdateBool* first = FindFirst<CUpdateBool>(program);
  ASSERT_NE(nullptr, first);
  int status = 0;
  // The run must both log the line and return the status; a caller that looks at only one of them
  // still learns of the stop.
  EXPECT_EQ(std::vector<std::string>{kStopped},
            Errors([&] { status = QVProgram_Run(program, QV_PROGRAM_EXECUTE); }));
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, status);
  EXPECT_TRUE(first->GetTarget()->Get());
  int ran = 0;
  // Adds up the booleans of the loaded probes: 1 from the one before the marker plus 0 from the
  // one after it. A sum of 2 would mean that the replay went on past the marker.
  for (int i = 0; i < program->GetCommandCount(); ++i)
    if (CCommand* c = program->GetCommand(i))
      if (CUpdateBool* probe = c->As<CUpdateBool>()) ran += probe->GetTarget()->Get();
  EXPECT_EQ(1, ran);
}

TEST(UnrecordedCall, StopsTheStagesItsProgramRunsIn) {
  CPointer<CProgram> root(new CProgram(QV_PROGRAM_ANY));
  CMarkedProgram init(QV_PROGRAM_INIT);
  CPointer<CBool> executed(new CBool);
  CPointer<CProgram> exec(new CProgram(QV_PROGRAM_EXECUTE));
  exec->AttachCommand(new CUpdateBool(executed, true));
  root->AttachCommand(init.program);
  root->AttachCommand(exec);
  int status = -1;
  // The execute stage passes over the init program, so its marker is never reached: no error, and
  // `before` stays false while `executed` is set.
  EXPECT_TRUE(Errors([&] { status = QVProgram_Run(root, QV_PROGRAM_EXECUTE); }).empty());
  EXPECT_EQ(QV_STATUS_OK, status);
  EXPECT_TRUE(executed->Get());
  EXPECT_FALSE(init.before->Get());
  // In the ANY stage both child programs are due, so `executed` staying false shows that the stop
  // in the nested program also ends the root's run.
  for (QVProgramType stage : {QV_PROGRAM_INIT, QV_PROGRAM_ANY}) {
    // Earlier runs leave these two true, so they are cleared to make each stage prove its own
    // result. `after` needs no reset, as no run may set it.
    executed->Set(false);
    init.before->Set(false);
    EXPECT_EQ(std::vector<std::string>{kStopped}, Errors([&] { status = QVProgram_Run(root, stage); }));
    EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, status) << stage;
    EXPECT_TRUE(init.before->Get());
    EXPECT_FALSE(init.after->Get());
    EXPECT_FALSE(executed->Get());
  }
}

TEST(UnrecordedCall, CopyKeepsTheCall) {
  CMarkedProgram recorded;
  CPointer<CProgram> copy(static_cast<CProgram*>(recorded.program->CopyConstructTo()));
  const CUnrecordedCall* marker = FirstUnrecordedCall(copy);
  ASSERT_NE(nullptr, marker);
  // The copied marker must hold the call's name as well as its type, because the log line is made
  // from it.
  EXPECT_EQ("clCreateSubBuffer", marker->GetCall());
}

TEST(UnrecordedCall, PopNamesTheFirstUnrecordedCallOnce) {
  CMarkedProgram recorded;
  // A second marker, behind the first, which the pop must not report.
  recorded.program->AttachCommand(new CUnrecordedCall("clEnqueueCopyImage"));
  CPointer<CProgram> clean(new CProgram);
  ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(recorded.program));
  ASSERT_EQ(QV_STATUS_OK, QVProgramStack_Push(clean));
  // A command recorded while pushed: the pops log nothing but the marker.
  clean->AttachCommand(new CDummyCommand);
  // The last program pushed is popped first, so this pop takes `clean` and the next one takes the
  // program with the markers.
  EXPECT_TRUE(Errors([] { QVProgramStack_Pop(); }).empty());
  EXPECT_EQ(std::vector<std::string>{"'clCreateSubBuffer' was not recorded: a replay of this program stops there."},
            Errors([] { QVProgramStack_Pop(); }));
}

}  // namespace
