/* Builds a handle with one program, sizes its saved form (and saves it to
 * the file given) and queries the platforms through the exported OpenCL API. */
#include <stdio.h>

#include <CL/cl.h>

#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

#if CL_TARGET_OPENCL_VERSION != 200
#error "the package sets the OpenCL version of the headers"
#endif

static int check(int status, const char* what) {
  if (status != QV_STATUS_OK) fprintf(stderr, "%s: %d\n", what, status);
  return status != QV_STATUS_OK;
}

int main(int argc, char** argv) {
  Vorn_Handle_s* handle = NULL;
  QVProgram* program = NULL;
  int count = 0, size = 0;
  cl_uint platforms = 0;
  if (check(Vorn_CreateHandle(&handle), "Vorn_CreateHandle")) return 1;
  if (check(Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &program), "Vorn_TreeNodeCreate")) return 1;
  if (check(Vorn_InsertTreeNode(handle, program), "Vorn_InsertTreeNode")) return 1;
  if (check(Vorn_GetTreeNodeCount(handle, &count), "Vorn_GetTreeNodeCount")) return 1;
  if (check(Vorn_GetBufferSize(handle, &size), "Vorn_GetBufferSize")) return 1;
  if (argc > 1 && check(Vorn_SaveToFile(handle, argv[1]), "Vorn_SaveToFile")) return 1;
  if (count != 1 || size <= 0) {
    fprintf(stderr, "count %d, size %d\n", count, size);
    return 1;
  }
  /* Forwarded to the platform library; any result will do. */
  cl_int status = clGetPlatformIDs(0, NULL, &platforms);
  printf("consumer: %d program(s), %d bytes saved, clGetPlatformIDs %d\n", count, size, status);
  if (check(Vorn_TreeNodeRelease(program), "Vorn_TreeNodeRelease")) return 1;
  return check(Vorn_ReleaseHandle(handle), "Vorn_ReleaseHandle");
}
