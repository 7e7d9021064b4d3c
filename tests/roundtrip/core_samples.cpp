#include "Bool.h"
#include "DummyCommand.h"
#include "Program.h"
#include "Samples.h"

using namespace QV;

VORN_SAMPLE("CProgram", [] {
  CProgram* p = new CProgram(QV_PROGRAM_EXECUTE);
  p->SetName("program");
  p->AttachCommand(new CDummyCommand);
  p->SetBooleanCondition(new CBool(true), true);
  return p;
});
VORN_SAMPLE("CBool", [] { return new CBool(true); });
VORN_SAMPLE("CUpdateBool", [] { return new CUpdateBool(new CBool(false), true); });
VORN_SAMPLE("CDummyCommand", [] {
  CDummyCommand* d = new CDummyCommand;
  d->SetName("marker");
  return d;
});
