#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Bool.h"
#include "DummyCommand.h"
#include "Program.h"
#include "Stream.h"

using namespace QV;

TEST(Object, ClassTestsFollowTheDescriptorChain) {
  CPointer<CProgram> program(new CProgram(QV_PROGRAM_ANY));
  CPointer<CBool> flag(new CBool(true));
  EXPECT_EQ(program.Get(), program->DynamicCast(&CCommand::ms_kRTTI));
  EXPECT_EQ(program.Get(), program->DynamicCast(&CObject::ms_kRTTI));
  EXPECT_EQ(nullptr, flag->DynamicCast(&CCommand::ms_kRTTI));
  EXPECT_FALSE(program->IsDerivedFromClass(nullptr));
  EXPECT_STREQ("CProgram", program->GetRTTIName());
}

TEST(Object, NameAndClassMatching) {
  CPointer<CDummyCommand> named(new CDummyCommand);
  named->SetName("kernel");
  CPointer<CDummyCommand> unnamed(new CDummyCommand);
  struct Case {
    CObject* object;
    const char* name;
    const CRTTI* rtti;
    bool derived;
    bool match;
  } cases[] = {
      {named, nullptr, nullptr, false, true},
      {named, "kernel", nullptr, false, true},
      {named, "kern", nullptr, false, false},  // prefix is no match
      {named, "Kernel", nullptr, false, false},
      {unnamed, "", nullptr, false, true},
      {unnamed, nullptr, nullptr, false, true},
      {unnamed, "x", nullptr, false, false},
      {named, nullptr, &CCommand::ms_kRTTI, false, false},  // no bare commands
      {named, nullptr, &CCommand::ms_kRTTI, true, true},
      {named, nullptr, &CDummyCommand::ms_kRTTI, false, true},
      {named, nullptr, &CProgram::ms_kRTTI, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match ? c.object : nullptr, c.object->GetObjectByNameRTTI(c.name, c.rtti, c.derived))
        << (c.name ? c.name : "(null)") << " " << (c.rtti ? c.rtti->GetName() : "(null)");
    std::vector<CObject*> all;
    c.object->GetAllObjectsByNameRTTI(all, c.name, c.rtti, c.derived);
    EXPECT_EQ(c.match ? 1u : 0u, all.size());
  }
}

TEST(Object, CountedPointerLifetime) {
  struct CTracked : CDummyCommand {
    explicit CTracked(bool* d) : m_pbDeleted(d) {}
    ~CTracked() override { *m_pbDeleted = true; }
    bool* m_pbDeleted;
  };
  bool deleted = false;
  CTracked* raw = new CTracked(&deleted);
  EXPECT_EQ(0, raw->GetReferences());
  {
    CPointer<CTracked> p(raw);
    EXPECT_EQ(1, raw->GetReferences());
    p = raw;  // self-assignment keeps the count, also at 1
    EXPECT_EQ(1, raw->GetReferences());
    CPointer<CTracked> q(p);
    EXPECT_EQ(2, raw->GetReferences());
    q = nullptr;
    EXPECT_EQ(1, raw->GetReferences());
  }
  EXPECT_TRUE(deleted);

  // Decrementing a fresh object goes to -1 and does not delete it.
  bool kept = false;
  CTracked* orphan = new CTracked(&kept);
  orphan->DecrementReferences();
  EXPECT_EQ(-1, orphan->GetReferences());
  EXPECT_FALSE(kept);
  delete orphan;
}

TEST(Object, SizesOfTheObjectPart) {
  CPointer<CDummyCommand> dummy(new CDummyCommand);
  EXPECT_EQ(29, dummy->GetDiskUsed());
  dummy->SetName("abc");
  EXPECT_EQ(32, dummy->GetDiskUsed());
  EXPECT_EQ(40 + 3 + 8, dummy->GetMemoryUsed());
  dummy->SetName(nullptr);
  EXPECT_EQ("", dummy->GetName());
  CPointer<CBool> flag(new CBool);
  EXPECT_EQ(16 + 5 + 1, flag->GetDiskUsed());
}

TEST(Object, RegistryHoldsTheStreamableClasses) {
  static const char* const kClasses[] = {
      "CCLCreateContext", "CCLCreateCommandQueue", "CCLCreateBuffer", "CCLCreateImage",
      "CCLCreateProgramWithSource", "CCLCreateProgramWithBinary", "CCLCreateKernel",
      "CCLCreateKernelsInProgram", "CCLSVMAlloc", "CCLSVMFree", "CCLImportMemory",
      "CCLPrepareMemoryCopy", "CCLEnqueueMemoryCopy", "CCLEnqueueReadBuffer",
      "CCLEnqueueWriteBuffer", "CCLEnqueueMapBuffer", "CCLEnqueueCopyBufferToImage",
      "CCLEnqueueUnmapMemObject", "CCLEnqueueSVMMap", "CCLEnqueueSVMUnmap",
      "CCLEnqueueNDRangeKernel", "CCLEnqueueMarker", "CCLEnqueueMarkerWithWaitList", "CCLFinish",
      "CCLFlush", "CCLSetKernelArg", "CCLWaitForEvents", "CCLRetainContext", "CCLReleaseContext",
      "CCLReleaseCommandQueue", "CCLRetainCommandQueue", "CCLRetainMemObject",
      "CCLReleaseMemObject", "CCLBuildProgram", "CCLRetainProgram", "CCLReleaseProgram",
      "CCLRetainKernel", "CCLReleaseKernel", "CCLRetainEvent", "CCLReleaseEvent", "CProgram",
      "CMemoryCopy", "CStaticData", "CDynamicData", "CInputTensors", "COutputTensors",
      "CUpdateBool", "CDummyCommand", "CBool", "CUnrecordedCall"};
  ASSERT_NE(nullptr, CObject::ms_pkFactory);
  std::set<std::string> expected(std::begin(kClasses), std::end(kClasses));
  expected.insert("CObject");
  std::set<std::string> registered;
  for (const auto& entry : *CObject::ms_pkFactory) registered.insert(entry.first);
  EXPECT_EQ(51u, CObject::ms_pkFactory->size());
  EXPECT_EQ(expected, registered);
  CStream stream;
  EXPECT_EQ(nullptr, CObject::ms_pkFactory->at("CObject")(stream));
  EXPECT_FALSE(CObject::ms_pkFactory->count("CCommand"));
}

// Objects of both families carry their kind from construction, a copy
// included, and read as none once destroyed; a kind alone picks the family.
TEST(Object, KindTagFromConstructionToDestruction) {
  alignas(CProgram) unsigned char programStorage[sizeof(CProgram)];
  alignas(CStream) unsigned char streamStorage[sizeof(CStream)];
  CProgram* program = new (programStorage) CProgram(QV_PROGRAM_ANY);
  CStream* stream = new (streamStorage) CStream;
  CPointer<CObject> copy(CDummyCommand().CopyConstructTo());
  ASSERT_NE(nullptr, copy.Get());
  EXPECT_EQ(EKind::OBJECT, ReadKind(program));
  EXPECT_EQ(EKind::OBJECT, ReadKind(copy.Get()));
  EXPECT_EQ(EKind::STREAM, ReadKind(stream));
  EXPECT_EQ(program, Identify<CProgram>(program));
  EXPECT_EQ(nullptr, Identify<CProgram>(stream));
  EXPECT_EQ(nullptr, Identify<CStream>(program));
  EXPECT_EQ(stream, Identify<CStream>(stream));
  program->~CProgram();
  stream->~CStream();
  EXPECT_EQ(EKind::NONE, ReadKind(programStorage));
  EXPECT_EQ(EKind::NONE, ReadKind(streamStorage));
}
