#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "DummyCommand.h"
#include "Program.h"
#include "cl/CLCreateProgramWithSource.h"
#include "vorn/QVCore.h"

using vorn_test::CLogCapture;

TEST(CompareAsFloatTest, TolerancesAndResults) {
  struct Case {
    std::vector<float> result, golden;
    size_t bytes;
    int expected;
  } cases[] = {
      {{1.0f, 0.005f}, {1.0099f, 0.0050999f}, 8, QV_STATUS_OK},  // relative and absolute tolerance
      {{101.5f}, {100.0f}, 4, QV_STATUS_SNAPSHOT_DATA},
      {{0.0002f}, {0.0f}, 4, QV_STATUS_SNAPSHOT_DATA},
      {{0.00005f}, {0.0f}, 4, QV_STATUS_OK},
      {{1.0f, 2.0f, 99.0f}, {1.0f, 2.0f, 0.0f}, 10, QV_STATUS_OK},  // trailing bytes ignored
      {{1.0f, 2.0f, 99.0f}, {1.0f, 2.0f, 0.0f}, 12, QV_STATUS_SNAPSHOT_DATA},
      {{NAN, 1.0f}, {1.0f, NAN}, 8, QV_STATUS_OK},  // NaN never mismatches
      {{-5.0f}, {-5.04f}, 4, QV_STATUS_OK},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(c.expected, QVUtils_CompareAsFloat(c.result.data(), c.golden.data(), c.bytes)) << c.bytes;
    EXPECT_EQ(c.expected == QV_STATUS_OK ? 1 : 0, log.Count("Result is matched!!"));
  }
}

TEST(CompareAsFloatTest, InvalidArgumentsAndShortSizes) {
  float v[1] = {1.0f};
  struct Case {
    const float *result, *golden;
    size_t bytes;
    int expected;
  } cases[] = {{nullptr, v, 4, QV_STATUS_INVALID_ARGUMENT},
               {v, nullptr, 4, QV_STATUS_INVALID_ARGUMENT},
               {v, v, 0, QV_STATUS_INVALID_ARGUMENT},
               {v, v, 3, QV_STATUS_SNAPSHOT_DATA}};
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(c.expected, QVUtils_CompareAsFloat(c.result, c.golden, c.bytes));
    EXPECT_EQ(c.expected == QV_STATUS_INVALID_ARGUMENT ? 1 : 0, log.Count("invalid parameter"));
    EXPECT_EQ(c.expected == QV_STATUS_SNAPSHOT_DATA ? 1 : 0, log.Count("Compare size is zero!!"));
  }
}

TEST(CompareAsFloatTest, LogsFirstTenValuesAndStopsAtEleventhMismatch) {
  std::vector<float> result(15, 1.0f), golden(15, 2.0f);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_SNAPSHOT_DATA, QVUtils_CompareAsFloat(result.data(), golden.data(), result.size() * 4));
  EXPECT_EQ(11, log.Count("Result is not matched to golden value"));
  EXPECT_EQ(1, log.Count("Check Result 0 = 1.000000"));
  EXPECT_EQ(1, log.Count("Check Golden 9 = 2.000000"));
  EXPECT_EQ(0, log.Count("Check Result 10 = 1.000000"));
  EXPECT_EQ(1, log.Count("Result 10 = 1.000000"));
  EXPECT_EQ(0, log.Count("Result 11 = 1.000000"));
  EXPECT_EQ(0, log.Count("Result is matched!!"));
}

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

QV::CCLCreateProgramWithSource* SourceCommand(std::vector<const char*> sources, uintptr_t program) {
  auto* s = new QV::CCLCreateProgramWithSource;
  s->Record(reinterpret_cast<cl_context>(0x2000), static_cast<cl_uint>(sources.size()), sources.data(), nullptr,
            reinterpret_cast<cl_program>(program));
  return s;
}

}  // namespace

TEST(DumpCLProgramSources, OneFilePerSourceCommandOfTheTree) {
  std::string dir = ::testing::TempDir() + "vorn-dumpXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(&dir[0]));
  const std::string prefix = dir + "/";
  QV::CPointer<QV::CProgram> root(new QV::CProgram), inner(new QV::CProgram);
  root->AttachCommand(SourceCommand({"kernel A;", "kernel B;"}, 0x5000));
  root->AttachCommand(inner);
  inner->AttachCommand(SourceCommand({"kernel C;"}, 0x6000));
  inner->AttachCommand(SourceCommand({"replaced"}, 0x5000));
  root->AttachCommand(SourceCommand({"last"}, 0x5000));  // same handle: replaces the file again

  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, QVUtils_DumpCLProgramSources(root, "net", prefix.c_str()));
  EXPECT_EQ(1, log.Count("CCLCreateProgramWithSource count = 4"));
  EXPECT_EQ(3, log.Count("QVDumpCLProgramSources - " + prefix + "net0x5000.cl"));
  EXPECT_EQ("last", FileText(prefix + "net0x5000.cl"));
  EXPECT_EQ("kernel C;", FileText(prefix + "net0x6000.cl"));
  std::remove((prefix + "net0x5000.cl").c_str());
  std::remove((prefix + "net0x6000.cl").c_str());

  QV::CPointer<QV::CProgram> empty(new QV::CProgram);
  EXPECT_EQ(QV_STATUS_OK, QVUtils_DumpCLProgramSources(empty, "x", "/nonexistent-dir/"));
  EXPECT_EQ(QV_STATUS_OK, QVUtils_DumpCLProgramSources(root, "x", "/nonexistent-dir/"));  // unopenable: skipped
  rmdir(dir.c_str());
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_DumpCLProgramSources(nullptr, "x", ""));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_DumpCLProgramSources(root, nullptr, ""));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_DumpCLProgramSources(root, "x", nullptr));
}

TEST(MoveCommandsFrom, MovesUpToTheStopCommand) {
  auto make = [](int n, std::vector<QV::CCommand*>& out) {
    QV::CProgram* p = new QV::CProgram;
    for (int i = 0; i < n; ++i) {
      out.push_back(new QV::CDummyCommand);
      p->AttachCommand(out.back());
    }
    return p;
  };
  struct Case {
    int stopAt;  // -1: null stop, 9: a command source does not hold
    int moved;
  } cases[] = {{-1, 4}, {0, 0}, {2, 2}, {9, 4}};
  for (const Case& c : cases) {
    std::vector<QV::CCommand*> commands;
    QV::CPointer<QV::CProgram> source(make(4, commands)), destination(new QV::CProgram);
    QV::CPointer<QV::CCommand> foreign(new QV::CDummyCommand);
    QV::CCommand* stop = c.stopAt < 0 ? nullptr : c.stopAt < 4 ? commands[c.stopAt] : foreign.Get();
    const int slots = source->GetCommandCount();
    EXPECT_EQ(QV_STATUS_OK, QVUtils_MoveCommandsFrom(destination, source, stop));
    EXPECT_EQ(slots, source->GetCommandCount()) << c.stopAt;  // emptied slots stay
    for (int i = 0; i < 4; ++i) {
      QV::CProgram* holder = i < c.moved ? destination.Get() : source.Get();
      EXPECT_EQ(i, holder->GetCommandIndex(commands[i])) << c.stopAt << " " << i;
      EXPECT_EQ(nullptr, i < c.moved ? source->GetCommand(i).Get() : destination->GetCommand(i).Get());
    }
  }
  // A program holding the destination stays in its slot; the others move.
  QV::CPointer<QV::CProgram> source(new QV::CProgram), destination(new QV::CProgram);
  QV::CPointer<QV::CProgram> holder(new QV::CProgram);
  QV::CPointer<QV::CCommand> first(new QV::CDummyCommand), last(new QV::CDummyCommand);
  holder->AttachCommand(destination.Get());
  source->AttachCommand(first.Get());
  source->AttachCommand(holder.Get());
  source->AttachCommand(last.Get());
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_MoveCommandsFrom(destination, source, nullptr));
  EXPECT_EQ(1, source->GetCommandIndex(holder.Get()));
  EXPECT_EQ(0, destination->GetCommandIndex(first.Get()));
  EXPECT_EQ(1, destination->GetCommandIndex(last.Get()));
  EXPECT_EQ(0, holder->GetCommandIndex(destination.Get()));

  QV::CPointer<QV::CProgram> p(new QV::CProgram);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_MoveCommandsFrom(nullptr, p, nullptr));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, QVUtils_MoveCommandsFrom(p, nullptr, nullptr));
  EXPECT_EQ(2, log.Count("invalid parameter"));
}
