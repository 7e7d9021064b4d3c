// Utility functions on programs and results (exported as QVUtils_*).
#ifndef VORN_UTILS_H
#define VORN_UTILS_H

#include "vorn/QVCore.h"

#endif
