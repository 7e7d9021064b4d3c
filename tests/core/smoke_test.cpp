/*
 * Runs an empty program and expects status 0 back.
 */
#include <gtest/gtest.h>

#include "Program.h"

TEST(Smoke, ProgramRuns) {
  QV::CPointer<QV::CProgram> p(new QV::CProgram(QV_PROGRAM_ANY));
  EXPECT_EQ(0, p->Run());
}
