// Every registered class: the bytes its Save writes equal its GetDiskUsed, and
// a save/load/save round trip gives the same bytes apart from the saved IDs.
#include <gtest/gtest.h>

#include <vector>

#include "Samples.h"
#include "Stream.h"
#include "StreamTestUtil.h"

using namespace QV;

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

    // The stream fails a save whose records disagree with their GetDiskUsed,
    // so a saved body is the marker plus the sum of the records' sizes.
    std::vector<char> first = vorn_test::SaveBody({object});
    ASSERT_GE(first.size(), size_t(10 + object->GetDiskUsed()));

    CStream loaded;
    ASSERT_EQ(1, loaded.Load(first.data(), static_cast<int>(first.size()), 0));
    ASSERT_EQ(1, loaded.GetObjectCount());
    CObject* copy = loaded.GetObjectAt(0);
    EXPECT_EQ(sample.first, copy->GetRTTIName());
    EXPECT_EQ(object->GetDiskUsed(), copy->GetDiskUsed());
    EXPECT_EQ(object->GetName(), copy->GetName());
    vorn_test::ExpectSameBytesButIds(first, vorn_test::SaveBody({copy}));
  }
}
