// Test helpers: save objects to a body, load them back, check sizes.
#ifndef VORN_TESTS_STREAMTESTUTIL_H
#define VORN_TESTS_STREAMTESTUTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Stream.h"

namespace vorn_test {

// The body (no header) that a stream holding `objects` as top-level objects saves.
inline std::vector<char> SaveBody(const std::vector<QV::CObject*>& objects) {
  QV::CStream stream;
  for (QV::CObject* o : objects) stream.Insert(o);
  char* data = nullptr;
  int size = 0;
  if (!stream.Save(data, size)) return {};
  std::vector<char> out(data, data + size);
  delete[] data;
  return out;
}

// Saved IDs of a body's records in record order: the 8 bytes after each
// dynamic string that names a registered class.
inline std::vector<int64_t> RecordIds(const std::vector<char>& body) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i + 4 <= body.size(); ++i) {
    int32_t n = 0;
    std::memcpy(&n, body.data() + i, 4);
    if (n < 1 || n > 64 || i + 4 + static_cast<size_t>(n) + 8 > body.size()) continue;
    std::string name(body.data() + i + 4, static_cast<size_t>(n));
    if (name == "CObject" || !QV::CObject::ms_pkFactory->count(name)) continue;
    int64_t id = 0;
    std::memcpy(&id, body.data() + i + 4 + n, 8);
    ids.push_back(id);
    i += 4 + static_cast<size_t>(n) + 8 - 1;
  }
  return ids;
}

// Expects two bodies to be equal once every ID of `a` is replaced by the ID of
// the record at the same place in `b`, wherever it appears (references too).
inline void ExpectSameBytesButIds(std::vector<char> a, const std::vector<char>& b) {
  std::vector<int64_t> idsA = RecordIds(a), idsB = RecordIds(b);
  ASSERT_EQ(idsA.size(), idsB.size());
  std::map<int64_t, int64_t> to;
  for (size_t k = 0; k < idsA.size(); ++k) to[idsA[k]] = idsB[k];
  for (size_t off = 0; off + 8 <= a.size(); ++off) {
    int64_t v = 0;
    std::memcpy(&v, a.data() + off, 8);
    auto it = to.find(v);
    if (it == to.end()) continue;
    std::memcpy(a.data() + off, &it->second, 8);
    off += 7;
  }
  EXPECT_EQ(a, b);
}

// Saves one object as the only top-level object (the stream fails the save
// when any record's bytes differ from its GetDiskUsed), loads it, saves the
// loaded copy and expects the same bytes apart from the saved IDs. Returns
// the loaded stream.
inline std::unique_ptr<QV::CStream> ExpectRoundTrip(QV::CObject* object) {
  QV::CPointer<QV::CObject> keep(object);
  std::vector<char> first = SaveBody({object});
  EXPECT_FALSE(first.empty());
  auto loaded = std::make_unique<QV::CStream>();
  EXPECT_EQ(1, loaded->Load(first.data(), static_cast<int>(first.size()), 0));
  EXPECT_EQ(1, loaded->GetObjectCount());
  if (loaded->GetObjectCount() != 1) return loaded;
  QV::CObject* copy = loaded->GetObjectAt(0);
  EXPECT_STREQ(object->GetRTTIName(), copy->GetRTTIName());
  EXPECT_EQ(object->GetDiskUsed(), copy->GetDiskUsed());
  ExpectSameBytesButIds(first, SaveBody({copy}));
  return loaded;
}

// Bytes one object's own record takes when saved alone (marker excluded).
inline long long RecordBytes(QV::CObject* object) {
  QV::CPointer<QV::CObject> keep(object);
  std::vector<char> body = SaveBody({object});
  return static_cast<long long>(body.size()) - 10;
}

}  // namespace vorn_test

#endif
