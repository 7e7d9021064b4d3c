/* Export and linkage macros shared by the Vorn C headers. */
#ifndef VORN_QVEXPORT_H
#define VORN_QVEXPORT_H

#if defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

#ifdef __cplusplus
#define VORN_EXTERN_C_BEGIN extern "C" {
#define VORN_EXTERN_C_END }
#else
#define VORN_EXTERN_C_BEGIN
#define VORN_EXTERN_C_END
#endif

#endif
