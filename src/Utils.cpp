#include "Utils.h"

#include <cmath>
#include <cstdio>

#include "CBoundary.h"
#include "Log.h"
#include "Program.h"

namespace {

// Relative tolerance for values of at least kSmall, absolute below it.
constexpr float kSmall = 0.01f;
constexpr float kAbsTolerance = 0.0001f;
constexpr double kRelTolerance = static_cast<double>(0.01f);
constexpr int kShownValues = 10;
constexpr int kAllowedMismatches = 10;

bool Mismatch(float r, float g) {
  const float d = std::fabs(r - g);
  const float ag = std::fabs(g);
  if (ag < kSmall) return d > kAbsTolerance;
  return static_cast<double>(d) > static_cast<double>(ag) * kRelTolerance;
}

}  // namespace

extern "C" {

VORN_API int QVUtils_DumpCLProgramSources(QVProgram* object, const char* name, const char* prefix) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    QV::CProgram* program = QV::Identify<QV::CProgram>(object);
    if (!program || !name || !prefix) return QV::InvalidParameter();
    const std::string base = std::string(prefix) + name;
    std::vector<QV::CObject*> all;
    program->GetAllObjectsByNameRTTI(all, nullptr, nullptr, false);
    std::vector<QV::CPointer<QV::CObject>> found;
    for (QV::CObject* object : all)
      if (dynamic_cast<QV::CProgramSources*>(object)) found.emplace_back(object);
    QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateProgramWithSource count = %d", static_cast<int>(found.size()));
    for (const QV::CPointer<QV::CObject>& object : found) {
      const auto* sources = dynamic_cast<const QV::CProgramSources*>(object.Get());
      char handle[32];
      std::snprintf(handle, sizeof(handle), "%p.cl", sources->GetRecordedProgram());
      const std::string path = base + handle;
      QV_LOG(QV_LEVEL_INFO, nullptr, "QVDumpCLProgramSources - %s", path.c_str());
      FILE* file = std::fopen(path.c_str(), "wt");
      if (!file) continue;
      for (const std::string& source : sources->GetSources()) std::fputs(source.c_str(), file);
      std::fclose(file);
    }
    return 0;
  });
}

VORN_API int QVUtils_MoveCommandsFrom(QVProgram* to, QVProgram* from, QVCommand* stop) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    QV::CProgram* destination = QV::Identify<QV::CProgram>(to);
    QV::CProgram* source = QV::Identify<QV::CProgram>(from);
    if (!destination || !source) return QV::InvalidParameter();
    const int n = source->GetCommandCount();
    int status = 0;
    for (int i = 0; i < n; ++i) {
      QV::CPointer<QV::CCommand> command = source->GetCommand(i);
      if (!command) continue;
      if (command.Get() == stop) break;
      source->DetachCommandAt(i);
      // A program that holds destination cannot move into it: it goes back
      // into its slot, the others still move, and the call reports the refusal.
      if (int refused = destination->AttachCommand(command.Get())) {
        source->SetCommand(i, command.Get());
        status = refused;
      }
    }
    return status;
  });
}

VORN_API int QVUtils_CompareAsFloat(const float* result, const float* golden, size_t bytes) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&]() -> int {
    if (!result || !golden || bytes == 0) return QV::InvalidParameter();
    const size_t n = bytes / sizeof(float);
    if (n == 0) {
      QV_LOG(QV_LEVEL_DEBUG, nullptr, "Compare size is zero!!");
      return QV_STATUS_SNAPSHOT_DATA;
    }
    int mismatches = 0;
    for (size_t i = 0; i < n; ++i) {
      const float r = result[i];
      const float g = golden[i];
      if (i < static_cast<size_t>(kShownValues)) {
        QV_LOG(QV_LEVEL_DEBUG, nullptr, "Check Result %d = %f", static_cast<int>(i), static_cast<double>(r));
        QV_LOG(QV_LEVEL_DEBUG, nullptr, "Check Golden %d = %f", static_cast<int>(i), static_cast<double>(g));
      }
      if (!Mismatch(r, g)) continue;
      QV_LOG(QV_LEVEL_DEBUG, nullptr, "Result %d = %f", static_cast<int>(i), static_cast<double>(r));
      QV_LOG(QV_LEVEL_DEBUG, nullptr, "Golden %d = %f", static_cast<int>(i), static_cast<double>(g));
      QV_LOG(QV_LEVEL_DEBUG, nullptr, "Result is not matched to golden value");
      if (++mismatches > kAllowedMismatches) break;
    }
    if (mismatches > 0) return QV_STATUS_SNAPSHOT_DATA;
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Result is matched!!");
    return 0;
  });
}

}  // extern "C"
