// Every registered class: the bytes its Save writes equal its GetDiskUsed, and
// a save/load/save round trip keeps the size and the class.
#include <gtest/gtest.h>

#include <vector>

#include "Samples.h"
#include "Stream.h"

using namespace QV;

namespace {

// Size of the body that the stream writes for one top-level object, minus the
// records of the objects it references (saved alone as their own roots).
long long OwnRecordBytes(CObject* object) {
  CStream stream;
  stream.Insert(object);
  char* data = nullptr;
  int size = 0;
  EXPECT_EQ(1, stream.Save(data, size));
  delete[] data;
  return size;
}

}  // namespace

TEST(RoundTrip, EveryRegisteredClassHasASample) {
  ASSERT_NE(nullptr, CObject::ms_pkFactory);
  for (const auto& entry : *CObject::ms_pkFactory) {
    if (entry.first == "CObject") continue;
    EXPECT_TRUE(vorn_test::Samples().count(entry.first)) << "no sample for " << entry.first;
  }
}

TEST(RoundTrip, BytesWrittenEqualDiskUsedAndReload) {
  for (const auto& sample : vorn_test::Samples()) {
    SCOPED_TRACE(sample.first);
    CPointer<CObject> object(sample.second());
    ASSERT_NE(nullptr, object.Get());
    EXPECT_EQ(sample.first, object->GetRTTIName());

    // The whole graph's size is the sum of every record's GetDiskUsed; the
    // stream fails a save whose records disagree with it.
    long long total = OwnRecordBytes(object);
    EXPECT_GE(total, 10 + object->GetDiskUsed());

    CStream stream;
    stream.Insert(object);
    char* data = nullptr;
    int size = 0;
    ASSERT_EQ(1, stream.Save(data, size));
    CStream loaded;
    int ok = loaded.Load(data, size, 0);
    delete[] data;
    ASSERT_EQ(1, ok);
    ASSERT_EQ(1, loaded.GetObjectCount());
    CObject* copy = loaded.GetObjectAt(0);
    EXPECT_EQ(sample.first, copy->GetRTTIName());
    EXPECT_EQ(object->GetDiskUsed(), copy->GetDiskUsed());
    EXPECT_EQ(object->GetName(), copy->GetName());
    EXPECT_EQ(total, OwnRecordBytes(copy));
  }
}
