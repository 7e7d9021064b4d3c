// Profile line of host-side work whose time was measured directly.
#ifndef VORN_PROFILEDATAJOB_H
#define VORN_PROFILEDATAJOB_H

#include <string>

#include "ThreadJobQ.h"

namespace QV {

class CProfileDataJob : public CJob {
 public:
  // A null label is shown as "Unknown".
  CProfileDataJob(const char* label, float milliseconds);

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  // Appends the job's line to the configuration's profile log.
  void Handle() override;

  static const CRTTI ms_kRTTI;

 private:
  std::string m_kLabel;
  float m_fTime;
};

}  // namespace QV

#endif
