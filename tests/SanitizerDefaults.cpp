// Default AddressSanitizer options of the test programs; ASAN_OPTIONS still
// sets any of them. This toolchain's leak checker, on seeing a thread-local
// block that starts 16 bytes into a page, reads its bounds from a header that
// the C library no longer writes, and then crashes scanning the garbage range.
// The compiler inside the OpenCL platform allocates such blocks: the hook
// that records them stays off (they are heap blocks, scanned as such).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
