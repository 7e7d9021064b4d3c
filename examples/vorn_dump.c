/* Prints a saved Vorn file as JSON.
 *
 * Loads the file into a handle and writes the JSON dump of each of its tree
 * nodes, in order, to standard output, each followed by a line feed.
 *
 *   vorn_dump file
 *
 * Exit status: 0, 1 for a wrong command line, 2 when the file cannot be
 * loaded or dumped (the library's log line on standard error says why).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vorn/vorn.h"

/* The dump functions write to a path: each dump goes through a temporary
 * file, which is then copied to standard output. */
static int DumpToStdout(QVProgram* program) {
  const char* dir = getenv("TMPDIR");
  char path[4096];
  snprintf(path, sizeof path, "%s/vorn_dump.XXXXXX", dir && *dir ? dir : "/tmp");
  int fd = mkstemp(path);
  if (fd < 0) {
    perror("vorn_dump: temporary file");
    return 2;
  }
  close(fd);
  int status = Vorn_TreeNodeDumpJsonFile(program, path);
  FILE* in = status == 0 ? fopen(path, "rb") : NULL;
  if (in) {
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) fwrite(chunk, 1, n, stdout);
    fclose(in);
    fputc('\n', stdout);
  } else {
    fprintf(stderr, "vorn_dump: dump failed (%d)\n", status);
  }
  remove(path);
  return in ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc != 2 || strcmp(argv[1], "--help") == 0) {
    fprintf(stderr, "usage: vorn_dump file\n");
    return 1;
  }
  Vorn_Handle_s* handle = NULL;
  int status = Vorn_CreateHandle(&handle);
  if (status == 0) status = Vorn_LoadByFile(handle, argv[1]);
  if (status != 0) {
    fprintf(stderr, "vorn_dump: cannot load %s (%d)\n", argv[1], status);
    if (handle) Vorn_ReleaseHandle(handle);
    return 2;
  }
  int count = 0, result = 0;
  Vorn_GetTreeNodeCount(handle, &count);
  for (int i = 0; i < count && result == 0; ++i) {
    QVObject* node = NULL;
    result = Vorn_GetTreeNode(handle, (uint32_t)i, &node) == 0 ? DumpToStdout((QVProgram*)node) : 2;
  }
  Vorn_ReleaseHandle(handle);
  return fflush(stdout) == 0 ? result : 2;
}
