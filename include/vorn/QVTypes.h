/* Types shared by the Vorn C APIs. */
#ifndef VORN_QVTYPES_H
#define VORN_QVTYPES_H

typedef enum QVProgramType {
  QV_PROGRAM_INIT = 1,
  QV_PROGRAM_EXECUTE = 2,
  QV_PROGRAM_END = 4,
  QV_PROGRAM_ANY = 0xffff
} QVProgramType;

#endif
