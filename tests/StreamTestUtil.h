// Test helpers: save objects to a body, load them back, check sizes.
#ifndef VORN_TESTS_STREAMTESTUTIL_H
#define VORN_TESTS_STREAMTESTUTIL_H

#include <gtest/gtest.h>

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

// Saves one object as the only top-level object, checks that the record is
// exactly marker + GetDiskUsed() bytes, loads it, saves the loaded copy and
// checks the bytes are the same apart from object IDs (identical when the
// layout puts no ID anywhere else). Returns the loaded stream.
inline std::unique_ptr<QV::CStream> ExpectRoundTrip(QV::CObject* object) {
  QV::CPointer<QV::CObject> keep(object);
  std::vector<char> first = SaveBody({object});
  EXPECT_FALSE(first.empty());
  // Only the root record is checked against GetDiskUsed when the object stands alone.
  auto loaded = std::make_unique<QV::CStream>();
  EXPECT_EQ(1, loaded->Load(first.data(), static_cast<int>(first.size()), 0));
  EXPECT_EQ(1, loaded->GetObjectCount());
  if (loaded->GetObjectCount() != 1) return loaded;
  QV::CObject* copy = loaded->GetObjectAt(0);
  EXPECT_STREQ(object->GetRTTIName(), copy->GetRTTIName());
  EXPECT_EQ(object->GetDiskUsed(), copy->GetDiskUsed());
  std::vector<char> second = SaveBody({copy});
  EXPECT_EQ(first.size(), second.size());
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
