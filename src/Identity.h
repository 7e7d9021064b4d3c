// Kind tags: every object the C APIs hand out carries one at the same fixed
// offset, so that a pointer of any kind can be told apart before it is used.
#ifndef VORN_IDENTITY_H
#define VORN_IDENTITY_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QV {

// The kinds of the objects handed out. NONE is what a destroyed object reads.
enum class EKind : uint32_t {
  NONE = 0,
  OBJECT = 0x6A624F56u,  // the CObject family ("VObj" in memory)
  STREAM = 0x72745356u,  // CStream ("VStr")
  HANDLE = 0x646E4856u,  // a handle slot in use ("VHnd")
};

// Where the tag lives: after the vptr of the polymorphic classes, after
// `self` in a handle slot.
constexpr size_t kKindOffset = sizeof(void*);

// The tag of kind K as a member: set by construction and copy, kept by
// assignment, cleared by destruction (an atomic store, which the compiler
// does not drop as dead although the memory is freed right after).
template <EKind K>
class CKindTag {
 public:
  CKindTag() = default;
  CKindTag(const CKindTag&) {}
  CKindTag& operator=(const CKindTag&) { return *this; }
  ~CKindTag() { m_eKind.store(EKind::NONE, std::memory_order_relaxed); }

 private:
  std::atomic<EKind> m_eKind{K};
};

// The kind tag of whatever a C caller passed, read without trusting it.
inline EKind ReadKind(const void* object) {
  const auto* tag = reinterpret_cast<const std::atomic<EKind>*>(static_cast<const char*>(object) + kKindOffset);
  return tag->load(std::memory_order_relaxed);
}

}  // namespace QV

// Checks at compile time that member `tag` of Class sits at kKindOffset.
// offsetof is exact for classes without virtual bases; the compilers only
// warn that it is not portable to classes that are not standard-layout.
#define QV_KIND_TAG_AT_FIXED_OFFSET(Class, tag)                                      \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
  static_assert(offsetof(Class, tag) == ::QV::kKindOffset, #Class ": kind tag off its place"); \
  _Pragma("GCC diagnostic pop")

#endif
