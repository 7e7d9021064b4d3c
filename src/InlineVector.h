// A vector of trivially copyable elements that keeps up to N of them inside
// the object and takes heap memory only for more: a recorded call's short
// arrays (argument bytes, work sizes, wait lists) cost no allocation of
// their own.
#ifndef VORN_INLINEVECTOR_H
#define VORN_INLINEVECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace QV {

template <class T, size_t N>
class CInlineVector {
  static_assert(std::is_trivially_copyable<T>::value, "elements are copied as bytes");
  static_assert(N > 0, "at least one element inside");

 public:
  using value_type = T;

  CInlineVector() = default;
  CInlineVector(const CInlineVector& other) { assign(other.begin(), other.end()); }
  CInlineVector& operator=(const CInlineVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }

  size_t size() const { return m_uiSize; }
  bool empty() const { return m_uiSize == 0; }
  size_t capacity() const { return m_pkHeap ? m_uiHeapCapacity : N; }
  static constexpr size_t max_size() { return std::numeric_limits<ptrdiff_t>::max() / sizeof(T); }
  // Whether the elements are held inside the object.
  bool IsInline() const { return !m_pkHeap; }

  T* data() { return m_pkHeap ? m_pkHeap.get() : m_aInline; }
  const T* data() const { return m_pkHeap ? m_pkHeap.get() : m_aInline; }
  T* begin() { return data(); }
  T* end() { return data() + m_uiSize; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_uiSize; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }

  void clear() { m_uiSize = 0; }

  // The elements [first, last), which may lie in this vector.
  void assign(const T* first, const T* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n > capacity()) {
      std::unique_ptr<T[]> heap = Allocate(n);
      if (n) std::memcpy(heap.get(), first, n * sizeof(T));
      Adopt(std::move(heap), n);
    } else if (n) {
      std::memmove(data(), first, n * sizeof(T));
    }
    m_uiSize = n;
  }

  // n elements: the first ones kept, new ones zero.
  void resize(size_t n) {
    if (n > capacity()) {
      std::unique_ptr<T[]> heap = Allocate(n);
      if (m_uiSize) std::memcpy(heap.get(), data(), m_uiSize * sizeof(T));
      Adopt(std::move(heap), n);
    }
    if (n > m_uiSize) std::fill(data() + m_uiSize, data() + n, T{});
    m_uiSize = n;
  }

  friend bool operator==(const CInlineVector& a, const CInlineVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator!=(const CInlineVector& a, const CInlineVector& b) { return !(a == b); }
  // Equal to a std::vector of the same elements.
  template <class A>
  friend bool operator==(const std::vector<T, A>& a, const CInlineVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  template <class A>
  friend bool operator==(const CInlineVector& a, const std::vector<T, A>& b) { return b == a; }

 private:
  static std::unique_ptr<T[]> Allocate(size_t n) {
    if (n > max_size()) throw std::length_error("inline vector");
    return std::unique_ptr<T[]>(new T[n]);
  }
  void Adopt(std::unique_ptr<T[]> heap, size_t capacity) {
    m_pkHeap = std::move(heap);
    m_uiHeapCapacity = capacity;
  }

  std::unique_ptr<T[]> m_pkHeap;  // the elements when more than N
  size_t m_uiHeapCapacity = 0;
  size_t m_uiSize = 0;
  T m_aInline[N];
};

}  // namespace QV

#endif
