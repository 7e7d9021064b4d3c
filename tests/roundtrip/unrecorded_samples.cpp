#include "Samples.h"
#include "UnrecordedCall.h"

using namespace QV;

VORN_SAMPLE("CUnrecordedCall", [] {
  CUnrecordedCall* u = new CUnrecordedCall("clCreateSubBuffer");
  u->SetName("unrecorded");
  return u;
});
