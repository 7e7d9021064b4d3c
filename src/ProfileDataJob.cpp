#include "ProfileDataJob.h"

#include "Config.h"
#include "LogFile.h"

namespace QV {

const CRTTI CProfileDataJob::ms_kRTTI("CProfileDataJob", &CJob::ms_kRTTI);

CProfileDataJob::CProfileDataJob(const char* label, float milliseconds)
    : m_kLabel(label ? label : "Unknown"), m_fTime(milliseconds) {}

void CProfileDataJob::Handle() {
  CConfig::GetInstance().AppendProfileLine(
      Format("queued(%llu), time(%5.2f), program(%p), kernel(%p), name(%s), option(None)\n", 0ULL,
             static_cast<double>(m_fTime), static_cast<void*>(nullptr), static_cast<void*>(nullptr),
             m_kLabel.c_str()));
}

}  // namespace QV
