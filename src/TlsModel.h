// The TLS model of thread-local variables read on hot paths.
#ifndef VORN_TLSMODEL_H
#define VORN_TLSMODEL_H

// The initial-exec model makes each read one load from the thread pointer
// (bionic lacks it in dlopen'ed libraries).
#if defined(__GNUC__) && !defined(__ANDROID__)
#define VORN_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define VORN_TLS_FAST
#endif

#endif
