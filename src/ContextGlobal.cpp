#include "ContextGlobal.h"

#include <cstdint>

namespace QV {

namespace {
template <class K>
std::string TextOr(const std::map<K, std::string>& map, K key) {
  auto it = map.find(key);
  return it == map.end() ? std::string("None") : it->second;
}
}  // namespace

cl_mem CContextGlobal::FindMemObject(cl_mem mem) {
  if (!mem) return nullptr;
  CReadMostlyLock::CReadGuard lock(m_kMemLock);
  return QVResMap_Get(&m_kMemMap, mem);
}

void CContextGlobal::RecordProgramBuildOption(cl_program program, const char* options) {
  std::lock_guard<std::mutex> lock(m_kNamesMutex);
  m_kBuildOptions[program] = options ? options : "";
}

std::string CContextGlobal::GetProgramBuildOption(cl_program program) const {
  std::lock_guard<std::mutex> lock(m_kNamesMutex);
  return TextOr(m_kBuildOptions, program);
}

void CContextGlobal::RecordKernelName(cl_kernel kernel, const char* name) {
  std::lock_guard<std::mutex> lock(m_kNamesMutex);
  m_kKernelNames[kernel] = name ? name : "";
}

std::string CContextGlobal::GetKernelName(cl_kernel kernel) const {
  std::lock_guard<std::mutex> lock(m_kNamesMutex);
  return TextOr(m_kKernelNames, kernel);
}

CContextGlobal::CKernelShard& CContextGlobal::ShardOf(cl_kernel kernel) const {
  // Fibonacci hashing of the handle: neighbouring handles land apart.
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(kernel)) * 0x9E3779B97F4A7C15ULL;
  return m_akKernelShards[h >> 60];
}

void CContextGlobal::RecordKernelMemObject(cl_kernel kernel, int index, cl_mem mem) {
  if (!mem) {
    EraseKernelMemObject(kernel, index);
    return;
  }
  CKernelShard& shard = ShardOf(kernel);
  std::lock_guard<std::mutex> lock(shard.m_kMutex);
  shard.m_kArgs[kernel][index] = mem;
  shard.m_uiKernels.store(shard.m_kArgs.size(), std::memory_order_relaxed);
}

void CContextGlobal::EraseKernelMemObject(cl_kernel kernel, int index) {
  CKernelShard& shard = ShardOf(kernel);
  if (shard.m_uiKernels.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lock(shard.m_kMutex);
  auto it = shard.m_kArgs.find(kernel);
  if (it == shard.m_kArgs.end()) return;
  it->second.erase(index);
  if (it->second.empty()) shard.m_kArgs.erase(it);
  shard.m_uiKernels.store(shard.m_kArgs.size(), std::memory_order_relaxed);
}

void CContextGlobal::ClearKernelMemObjects(cl_kernel kernel) {
  CKernelShard& shard = ShardOf(kernel);
  std::lock_guard<std::mutex> lock(shard.m_kMutex);
  shard.m_kArgs.erase(kernel);
  shard.m_uiKernels.store(shard.m_kArgs.size(), std::memory_order_relaxed);
}

void CContextGlobal::GetKernelMemObjects(cl_kernel kernel, std::vector<cl_mem>& out) const {
  CKernelShard& shard = ShardOf(kernel);
  std::lock_guard<std::mutex> lock(shard.m_kMutex);
  auto it = shard.m_kArgs.find(kernel);
  if (it == shard.m_kArgs.end()) return;
  for (const auto& arg : it->second) out.push_back(arg.second);
}

}  // namespace QV
