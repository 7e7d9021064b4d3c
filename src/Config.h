// Process-wide switches: recording, profiling, bit-true mode, control bits, profile log.
#ifndef VORN_CONFIG_H
#define VORN_CONFIG_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "LogFile.h"

namespace QV {

class CConfig {
 public:
  // Control bits set through the handle API.
  static constexpr uint32_t CONTROL_KERNEL_TRACE = 0x2;
  static constexpr uint32_t CONTROL_FLUSH_FINISH = 0x4;

  static CConfig& GetInstance() {
    static CConfig ms_kInstance;
    return ms_kInstance;
  }

  std::atomic<bool> m_bRecordEnable{true};
  std::atomic<bool> m_bProfileCL{false};
  std::atomic<bool> m_bDebugBitTrue{false};
  std::atomic<uint32_t> m_uiControl{0};

  // The profile log is shared with the job queue's worker thread.
  void AppendProfileLine(const std::string& line);
  void ClearProfileLog();
  // Takes the lines collected so far (leaving the log empty) and writes them
  // to `path`, so no line appended meanwhile is lost or saved twice.
  bool SaveAndClearProfileLog(const char* path);
  std::string GetProfileLogText();

 private:
  CConfig() = default;
  // On a cache line of its own: the worker's appends do not evict the
  // switches that every recorded call and replayed command reads.
  alignas(64) std::mutex m_kProfileMutex;
  CLog m_kProfileLog;
};

}  // namespace QV

#endif
