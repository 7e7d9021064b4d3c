// Table from saved object IDs to record indices, filled while a body loads:
// open addressing over one array, so a record costs no allocation of its own.
// The hash is keyed afresh for each table, so IDs chosen to collide in one
// process do not collide in another.
#ifndef VORN_IDTABLE_H
#define VORN_IDTABLE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace QV {

class CIdTable {
 public:
  static constexpr uint32_t NONE = UINT32_MAX;

  // Enters id -> index; false when the id is there already.
  bool Insert(uint64_t id, uint32_t index) {
    if (2 * (m_uiCount + 1) > m_kSlots.size()) Grow();
    CSlot* slot = Probe(m_kSlots, m_uiKey, id);
    if (slot->index != NONE) return false;
    *slot = {id, index};
    ++m_uiCount;
    return true;
  }
  // The index entered under id, NONE when absent.
  uint32_t Find(uint64_t id) const {
    if (m_kSlots.empty()) return NONE;
    return Probe(const_cast<std::vector<CSlot>&>(m_kSlots), m_uiKey, id)->index;
  }
  // Empties the table and frees its storage.
  void Release() {
    std::vector<CSlot>().swap(m_kSlots);
    m_uiCount = 0;
  }

 private:
  struct CSlot {
    uint64_t id;
    uint32_t index;  // NONE: empty
  };

  static uint64_t Hash(uint64_t key, uint64_t x) {
    x ^= key;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
  }
  // The slot of id, or the empty slot where it would go; the size is a power of two.
  static CSlot* Probe(std::vector<CSlot>& slots, uint64_t key, uint64_t id) {
    size_t mask = slots.size() - 1;
    for (size_t i = Hash(key, id) & mask;; i = (i + 1) & mask)
      if (slots[i].index == NONE || slots[i].id == id) return &slots[i];
  }
  void Grow() {
    if (m_kSlots.empty()) {
      static std::atomic<uint64_t> s_uiTables{0};
      auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      m_uiKey = Hash(now, reinterpret_cast<uintptr_t>(this) + 0x9e3779b97f4a7c15ULL * ++s_uiTables);
    }
    std::vector<CSlot> larger(m_kSlots.empty() ? 64 : 2 * m_kSlots.size(), CSlot{0, NONE});
    for (const CSlot& slot : m_kSlots)
      if (slot.index != NONE) *Probe(larger, m_uiKey, slot.id) = slot;
    m_kSlots.swap(larger);
  }

  std::vector<CSlot> m_kSlots;
  size_t m_uiCount = 0;
  uint64_t m_uiKey = 0;
};

}  // namespace QV

#endif
