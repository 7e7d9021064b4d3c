// Every C function that takes a typed object refuses an object of another
// class like a null one, and then runs, attaches and pushes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Bool.h"
#include "DummyCommand.h"
#include "Program.h"
#include "cl/CommandTestUtil.h"
#include "vorn/QVCL.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"

namespace {

using vorn_test::CLogCapture;
using vorn_test::Fake;

// The pointer types of the C APIs accept any object; these make one of
// another class, as a careless caller would pass it.
template <class T>
T* Wrong(QV::CObject* object) {
  return reinterpret_cast<T*>(object);
}

TEST(ClassCheck, WrongClassIsRefusedAndChangesNothing) {
  QVConfig_EnableRecord(true);
  QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
  ASSERT_EQ(0, QVProgram_AttachDummyCommand(program));
  const int commands = program->GetCommandCount();
  QV::CPointer<QV::CBool> boolean(new QV::CBool(true));
  QV::CPointer<QV::CDummyCommand> command(new QV::CDummyCommand);
  QVProgram* notProgram = Wrong<QVProgram>(boolean);
  QVProgram* commandAsProgram = Wrong<QVProgram>(command);
  QVBool* notBool = Wrong<QVBool>(program);
  QVCommand* notCommand = Wrong<QVCommand>(boolean);
  int count = -1;
  int host = 0;
  size_t strides[4] = {1, 1, 1, 1};
  const std::string json = ::testing::TempDir() + "classcheck.json";
  struct Case {
    const char* what;
    std::function<bool()> refused;  // the call gave its invalid-argument result
  };
  const Case cases[] = {
      {"QVBool_Release", [&] { return QVBool_Release(notBool) == 17; }},
      {"QVCommand_Release", [&] { return QVCommand_Release(notCommand) == 17; }},
      {"QVProgram_Release", [&] { return QVProgram_Release(commandAsProgram) == 17; }},
      {"QVObject_CastToProgram", [&] { return QVObject_CastToProgram(boolean) == nullptr; }},
      {"QVProgram_Run", [&] { return QVProgram_Run(notProgram, QV_PROGRAM_ANY) == 17; }},
      {"QVProgram_GetCommandCount", [&] { return QVProgram_GetCommandCount(notProgram, &count) == 17 && count == -1; }},
      {"QVProgram_DumpJsonFile", [&] { return QVProgram_DumpJsonFile(notProgram, json.c_str()) == 17; }},
      {"QVProgram_SetInputHostPtr", [&] { return QVProgram_SetInputHostPtr(notProgram, 0, &host) == 17; }},
      {"QVProgram_SetInputFd", [&] { return QVProgram_SetInputFd(notProgram, 0, 1, false) == 17; }},
      {"QVProgram_SetOutputHostPtr", [&] { return QVProgram_SetOutputHostPtr(notProgram, 0, &host) == 17; }},
      {"QVProgram_SetOutputFd", [&] { return QVProgram_SetOutputFd(notProgram, 0, 1, false) == 17; }},
      {"QVProgram_GetDummyCommand", [&] { return QVProgram_GetDummyCommand(notProgram) == nullptr; }},
      {"QVProgram_CheckInputTensors", [&] { return !QVProgram_CheckInputTensors(notProgram); }},
      {"QVProgram_SetBooleanCondition program",
       [&] { return QVProgram_SetBooleanCondition(notProgram, boolean, 1) == 17; }},
      {"QVProgram_SetBooleanCondition condition",
       [&] { return QVProgram_SetBooleanCondition(program, notBool, 1) == 17; }},
      {"QVProgram_AttachProgram program", [&] { return QVProgram_AttachProgram(notProgram, program) == 17; }},
      {"QVProgram_AttachProgram child", [&] { return QVProgram_AttachProgram(program, commandAsProgram) == 17; }},
      {"QVProgram_DetachProgram child", [&] { return QVProgram_DetachProgram(program, commandAsProgram) == 17; }},
      {"QVProgram_DetachCommand command", [&] { return QVProgram_DetachCommand(program, notCommand) == 17; }},
      {"QVProgram_AttachMemoryCopy",
       [&] { return QVProgram_AttachMemoryCopy(notProgram, &host, &host, 1, strides, strides, strides) == 17; }},
      {"QVProgram_AttachUpdateBool program", [&] { return QVProgram_AttachUpdateBool(notProgram, boolean, 1) == 17; }},
      {"QVProgram_AttachUpdateBool boolean", [&] { return QVProgram_AttachUpdateBool(program, notBool, 1) == 17; }},
      {"QVProgram_AttachDummyCommand", [&] { return QVProgram_AttachDummyCommand(notProgram) == 17; }},
      {"QVProgram_AttachStaticData", [&] { return QVProgram_AttachStaticData(notProgram, &host, 4) == 17; }},
      {"QVProgram_AttachInputTensor",
       [&] { return QVProgram_AttachInputTensor(notProgram, 0, &host, 4, nullptr) == 17; }},
      {"QVProgram_AttachOutputTensor",
       [&] { return QVProgram_AttachOutputTensor(notProgram, 0, &host, 4, nullptr) == 17; }},
      {"QVProgramStack_Push", [&] { return QVProgramStack_Push(commandAsProgram) == 17; }},
      {"QVUtils_DumpCLProgramSources",
       [&] { return QVUtils_DumpCLProgramSources(notProgram, "n", ::testing::TempDir().c_str()) == 17; }},
      {"QVUtils_MoveCommandsFrom source", [&] { return QVUtils_MoveCommandsFrom(program, notProgram, nullptr) == 17; }},
      {"QVUtils_MoveCommandsFrom destination",
       [&] { return QVUtils_MoveCommandsFrom(commandAsProgram, program, nullptr) == 17; }},
      {"QVProgram_AttachCLFinish",
       [&] { return QVProgram_AttachCLFinish(notProgram, Fake<cl_command_queue>(0x30)) == 17; }},
      {"QVProgram_GetCLContext", [&] { return QVProgram_GetCLContext(notProgram) == nullptr; }},
      {"QVProgram_GetCLCommandQueue", [&] { return QVProgram_GetCLCommandQueue(notProgram) == nullptr; }},
      {"QVProgram_ReplaceWithCLCreateProgramWithBinary",
       [&] { return QVProgram_ReplaceWithCLCreateProgramWithBinary(notProgram) == 17; }},
      {"Vorn_TreeNodeAttachNode", [&] { return Vorn_TreeNodeAttachNode(program, notCommand) == 17; }},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_EQ(commands, program->GetCommandCount()) << c.what;
    EXPECT_EQ(1, program->GetReferences()) << c.what;
    EXPECT_EQ(1, boolean->GetReferences()) << c.what;
    EXPECT_EQ(1, command->GetReferences()) << c.what;
    EXPECT_EQ(nullptr, program->GetCondition()) << c.what;
    EXPECT_EQ(nullptr, QVProgramStack_GetTop()) << c.what;
  }
}

}  // namespace
