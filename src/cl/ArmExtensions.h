// Arm OpenCL extensions used by the library: kernel printf (cl_arm_printf)
// and memory import (cl_arm_import_memory). The values and the prototype are
// those of the extensions, so this header agrees with CL/cl_ext.h where that
// is included too.
#ifndef VORN_CL_ARMEXTENSIONS_H
#define VORN_CL_ARMEXTENSIONS_H

#include <CL/cl.h>

#include <cstdint>

// cl_arm_printf context properties.
#ifndef CL_PRINTF_CALLBACK_ARM
#define CL_PRINTF_CALLBACK_ARM 0x40B0
#endif
#ifndef CL_PRINTF_BUFFERSIZE_ARM
#define CL_PRINTF_BUFFERSIZE_ARM 0x40B1
#endif

// cl_arm_import_memory properties.
#ifndef CL_IMPORT_TYPE_ARM
#define CL_IMPORT_TYPE_ARM 0x40B2
#endif
#ifndef CL_IMPORT_TYPE_DMA_BUF_ARM
#define CL_IMPORT_TYPE_DMA_BUF_ARM 0x40B4
#endif
#ifndef CL_IMPORT_TYPE_PROTECTED_ARM
#define CL_IMPORT_TYPE_PROTECTED_ARM 0x40B5
#endif

// A zero-terminated list of (key, value) pairs.
typedef intptr_t cl_import_properties_arm;

extern "C" CL_API_ENTRY cl_mem CL_API_CALL clImportMemoryARM(
    cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties, void* memory,
    size_t size, cl_int* errcode_ret);

#endif
