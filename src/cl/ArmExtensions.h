// Arm OpenCL extensions used by the library: kernel printf (cl_arm_printf)
// and memory import (cl_arm_import_memory), from CL/cl_ext.h. Headers older
// than the import extension get the few declarations the library uses.
#ifndef VORN_CL_ARMEXTENSIONS_H
#define VORN_CL_ARMEXTENSIONS_H

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <cstdint>

#ifndef CL_PRINTF_CALLBACK_ARM
#define CL_PRINTF_CALLBACK_ARM 0x40B0
#define CL_PRINTF_BUFFERSIZE_ARM 0x40B1
#endif

#ifndef cl_arm_import_memory
#define CL_IMPORT_TYPE_ARM 0x40B2
#define CL_IMPORT_TYPE_DMA_BUF_ARM 0x40B4
#define CL_IMPORT_TYPE_PROTECTED_ARM 0x40B5
typedef intptr_t cl_import_properties_arm;
extern "C" CL_API_ENTRY cl_mem CL_API_CALL clImportMemoryARM(
    cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties, void* memory,
    size_t size, cl_int* errcode_ret);
#endif

#endif
