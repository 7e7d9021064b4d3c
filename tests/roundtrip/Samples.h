// One sample object per streamable class, for the round trip over all classes.
#ifndef VORN_TESTS_ROUNDTRIP_SAMPLES_H
#define VORN_TESTS_ROUNDTRIP_SAMPLES_H

#include <functional>
#include <map>
#include <string>

#include "Object.h"

namespace vorn_test {

using SampleMaker = std::function<QV::CObject*()>;

// Class name -> maker of a sample with non-default fields.
inline std::map<std::string, SampleMaker>& Samples() {
  static std::map<std::string, SampleMaker> samples;
  return samples;
}

struct CSampleRegistration {
  CSampleRegistration(const char* name, SampleMaker maker) { Samples()[name] = std::move(maker); }
};

}  // namespace vorn_test

#define VORN_SAMPLE_CAT2(a, b) a##b
#define VORN_SAMPLE_CAT(a, b) VORN_SAMPLE_CAT2(a, b)
#define VORN_SAMPLE(name, ...) \
  static ::vorn_test::CSampleRegistration VORN_SAMPLE_CAT(gs_kSample, __LINE__)(name, __VA_ARGS__)

#endif
