#include "ContextGlobal.h"

namespace QV {

namespace {
template <class K>
std::string TextOr(const std::map<K, std::string>& map, K key) {
  auto it = map.find(key);
  return it == map.end() ? std::string("None") : it->second;
}
}  // namespace

void CContextGlobal::RecordProgramBuildOption(cl_program program, const char* options) {
  std::lock_guard<std::mutex> lock(m_kMutex);
  m_kBuildOptions[program] = options ? options : "";
}

std::string CContextGlobal::GetProgramBuildOption(cl_program program) const {
  std::lock_guard<std::mutex> lock(m_kMutex);
  return TextOr(m_kBuildOptions, program);
}

void CContextGlobal::RecordKernelName(cl_kernel kernel, const char* name) {
  std::lock_guard<std::mutex> lock(m_kMutex);
  m_kKernelNames[kernel] = name ? name : "";
}

std::string CContextGlobal::GetKernelName(cl_kernel kernel) const {
  std::lock_guard<std::mutex> lock(m_kMutex);
  return TextOr(m_kKernelNames, kernel);
}

void CContextGlobal::RecordKernelMemObject(cl_kernel kernel, int index, cl_mem mem) {
  if (!mem) {
    EraseKernelMemObject(kernel, index);
    return;
  }
  std::lock_guard<std::mutex> lock(m_kMutex);
  m_kKernelMemObjects[kernel][index] = mem;
}

void CContextGlobal::EraseKernelMemObject(cl_kernel kernel, int index) {
  std::lock_guard<std::mutex> lock(m_kMutex);
  auto it = m_kKernelMemObjects.find(kernel);
  if (it == m_kKernelMemObjects.end()) return;
  it->second.erase(index);
  if (it->second.empty()) m_kKernelMemObjects.erase(it);
}

void CContextGlobal::ClearKernelMemObjects(cl_kernel kernel) {
  std::lock_guard<std::mutex> lock(m_kMutex);
  m_kKernelMemObjects.erase(kernel);
}

void CContextGlobal::GetKernelMemObjects(cl_kernel kernel, std::vector<cl_mem>& out) const {
  std::lock_guard<std::mutex> lock(m_kMutex);
  auto it = m_kKernelMemObjects.find(kernel);
  if (it == m_kKernelMemObjects.end()) return;
  for (const auto& arg : it->second) out.push_back(arg.second);
}

}  // namespace QV
