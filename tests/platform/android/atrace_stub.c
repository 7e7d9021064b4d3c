/* Test stand-in for the platform's libandroid.so: the three trace functions,
 * counting their calls and keeping the last section name. Built without
 * ATrace_isEnabled when STUB_WITHOUT_IS_ENABLED is defined. */
#include <stdbool.h>
#include <string.h>

#define STUB_API __attribute__((visibility("default")))

static int s_begins;
static int s_ends;
static int s_isEnabledCalls;
static char s_lastName[512];

STUB_API void ATrace_beginSection(const char* name) {
  ++s_begins;
  strncpy(s_lastName, name ? name : "", sizeof(s_lastName) - 1);
}

STUB_API void ATrace_endSection(void) { ++s_ends; }

#ifndef STUB_WITHOUT_IS_ENABLED
STUB_API bool ATrace_isEnabled(void) {
  ++s_isEnabledCalls;
  return true;
}
#endif

STUB_API int AtraceStub_Begins(void) { return s_begins; }
STUB_API int AtraceStub_Ends(void) { return s_ends; }
STUB_API int AtraceStub_IsEnabledCalls(void) { return s_isEnabledCalls; }
STUB_API const char* AtraceStub_LastName(void) { return s_lastName; }
