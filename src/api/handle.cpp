// Handle table of the handle API.
#include "api/handle.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Log.h"
#include "api/pthread_check.h"
#include "api/scope_lock.h"

// The handle table is the first of the library's start-up initialisers.
HandleManager _ghVornH __attribute__((init_priority(101)));

HandleManager::HandleManager() {
  pthread_mutexattr_t attr;
  QV_PTHREAD_CHECK(pthread_mutexattr_init(&attr));
  QV_PTHREAD_CHECK(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE));
  QV_PTHREAD_CHECK(pthread_mutex_init(&m_stMutex, &attr));
  pthread_mutexattr_destroy(&attr);
}

HandleManager::~HandleManager() {
  for (Vorn_Handle_s& slot : m_handles)
    for (Vorn_Handle_s::TreeNode& node : slot.treeNodes) node.second.Abandon();
  QV_PTHREAD_CHECK(pthread_mutex_destroy(&m_stMutex));
}

bool HandleManager::isFull() {
  QV::CScopeLock lock(&m_stMutex);
  return static_cast<unsigned>(m_iUsed) == m_uiSize;
}

Vorn_Handle_s* HandleManager::createHandleSet() {
  QV::CScopeLock lock(&m_stMutex);
  for (Vorn_Handle_s& slot : m_handles) {
    if (slot.self != nullptr) continue;
    slot.self = &slot;
    ++m_iUsed;
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "createHandleSet, hOxr(%#X) \n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(&slot)));
    return &slot;
  }
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "createHandleSet, handle resource full. \n");
  return nullptr;
}

bool HandleManager::isHandleExist(Vorn_Handle_s* handle) {
  QV::CScopeLock lock(&m_stMutex);
  if (handle == nullptr) return false;
  for (Vorn_Handle_s& slot : m_handles) {
    if (&slot == handle) return slot.self == handle;
  }
  return false;
}

void HandleManager::deleteHandleSet(Vorn_Handle_s* handle) {
  QV::CScopeLock lock(&m_stMutex);
  if (handle == nullptr) return;
  for (Vorn_Handle_s& slot : m_handles) {
    if (slot.self != handle) continue;
    slot.self = nullptr;
    slot.ClearCaches();
    slot.treeNodes.clear();
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "deleteHandleSet, hVorn(%#X) \n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    --m_iUsed;
    return;
  }
}
