// Checked pthread calls of the handle API.
#ifndef VORN_API_PTHREAD_CHECK_H
#define VORN_API_PTHREAD_CHECK_H

namespace QV {

// Logs a failed pthread call (anything but 0 and ETIMEDOUT); the caller goes on.
void CheckPthread(int result, const char* file, int line, const char* call);
#define QV_PTHREAD_CHECK(call) QV::CheckPthread((call), __FILE__, __LINE__, #call)

}  // namespace QV

#endif
