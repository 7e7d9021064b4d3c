// Memory object commands on PoCL: record real buffers and images, stream,
// replay in a fresh replay context. PoCL has no clImportMemoryARM, so the
// imports here fail or import nothing; memobject_scenarios.cpp imports for real.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextGlobal.h"
#include "ContextLocal.h"
#include "DynamicData.h"
#include "JsonLog.h"
#include "LogFile.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateImage.h"
#include "cl/CLImportMemory.h"

using namespace QV;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

// Commands record handles as plain values, so made-up ones do as long as the replay only looks
// them up. This one resolves because SetUp maps it to the fixture's live context.
const cl_context kRecContext = Fake<cl_context>(0x2000);
// Several tests look this handle up by the literal key 0x4000, as in Find(0x4000). Change both
// together, or the checks that nothing was published would pass whatever the replay did.
const cl_mem kRecMem = Fake<cl_mem>(0x4000);

// The loaded copy of a command after a checked round trip.
template <class T>
struct CLoaded {
  // Runs the checked round trip and keeps the resulting stream. operator-> fetches object 0 from
  // that stream on each use, so a pointer taken from it must not outlive this struct.
  explicit CLoaded(T* command) : m_kStream(vorn_test::ExpectRoundTrip(command)) {}
  T* operator->() const { return m_kStream->GetObjectAt(0)->template As<T>(); }
  std::unique_ptr<CStream> m_kStream;
};

// Gives each test one replay context in which only the recorded context is already live. Buffer
// ranges, descriptor callbacks and other entries are added by the test that needs them, so a test
// that adds none sees every host pointer as unbound.
class MemObject : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    QVResMap_Set(&m_kReplay, kRecContext, m_context);
  }
  void TearDown() override {
    // Must come before the base teardown. m_kReplay is a member and is destroyed only after
    // TearDown has returned, which would be too late for an orderly release.
    m_kReplay.ReleaseOwned();  // the memory objects the replay made
    CCLDeviceFixture::TearDown();
  }
  // Resolves a recorded handle the way a command does, and gives nullptr when there is no entry.
  // Callers start type at -1, so reading 0 afterwards proves that the lookup wrote it.
  cl_mem Live(cl_mem recorded, int* type = nullptr) { return QVResMap_Get(&m_kReplay, recorded, type); }
  std::vector<unsigned char> ReadBuffer(cl_mem mem, size_t size) {
    std::vector<unsigned char> out(size);
    // The read is blocking, so out is completely filled before it is returned.
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, mem, CL_TRUE, 0, size, out.data(), 0, nullptr, nullptr));
    return out;
  }
  size_t MemSize(cl_mem mem) {
    // Starting at 0 makes a failed query show up as a wrong size instead of an undefined value.
    size_t size = 0;
    QV::clGetMemObjectInfo(mem, CL_MEM_SIZE, sizeof(size), &size, nullptr);
    return size;
  }

  CContextLocal m_kReplay;
};

// Byte i is (seed + 7 * i) mod 256. As 7 is odd, 256 bytes in a row are all different, so data
// read from a wrong offset can't match by chance. With seed 3, byte 64 is 3 + 448 = 451, stored as
// 195.
std::vector<unsigned char> Pattern(size_t size, unsigned seed) {
  std::vector<unsigned char> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>(seed + i * 7);
  return v;
}

// Follows one buffer from recording through save and load to replay. The recorded pointer lies 64
// bytes into its range, so the replay has to keep that offset when it moves to the bound range; a
// pointer equal to the start of the range would not show this.
TEST_F(MemObject, BufferRecordedOnHostMemoryIsCreatedOnTheBoundRange) {
  std::vector<unsigned char> recorded(256), bound = Pattern(256, 3);
  cl_int err = CL_SUCCESS;
  cl_mem real = QV::clCreateBuffer(m_context, CL_MEM_USE_HOST_PTR, 128, recorded.data() + 64, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  CCLCreateBuffer* c = new CCLCreateBuffer;
  EXPECT_EQ(QV_STATUS_OK, c->Record(kRecContext, CL_MEM_USE_HOST_PTR, 128, recorded.data() + 64, real));
  // Record also enters the real buffer in the process-wide memory map, under its own handle and
  // with type 0. WithMemMap hands that map to the lambda, and -1 tells an unwritten type from a 0.
  int globalType = -1;
  EXPECT_EQ(real, CContextGlobal::GetInstance().WithMemMap(
                      [&](CResourceMap& map) { return QVResMap_Get(&map, real, &globalType); }));
  EXPECT_EQ(0, globalType);
  // 40 bytes on top of the base command: five values of 8 bytes, as many as Record takes.
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 40, c->GetDiskUsed());
  CLoaded<CCLCreateBuffer> loaded(c);

  // Maps the whole 256-byte recorded range onto bound. The recorded pointer recorded.data() + 64
  // therefore becomes bound.data() + 64, and its 128 bytes end at offset 192, inside the range.
  QVBufMap_Set(&m_kReplay, recorded.data(), bound.data(), bound.size());
  EXPECT_EQ(QV_STATUS_OK, loaded->Run(QV_PROGRAM_ANY, &m_kReplay));
  int type = -1;
  cl_mem live = Live(real, &type);
  ASSERT_NE(nullptr, live);
  EXPECT_NE(real, live);
  EXPECT_EQ(0, type);
  void* host = nullptr;
  // Asking the driver for the host pointer shows which address it was really given. The contents
  // check that follows covers bytes 64 to 191 of the pattern.
  QV::clGetMemObjectInfo(live, CL_MEM_HOST_PTR, sizeof(host), &host, nullptr);
  EXPECT_EQ(bound.data() + 64, host);
  EXPECT_EQ(std::vector<unsigned char>(bound.begin() + 64, bound.begin() + 192), ReadBuffer(live, 128));
  // The first run used the bound range once. This is read before the second run.
  EXPECT_EQ(1, m_kReplay.GetBufMap().GetMap().begin()->second.used);

  // A second run replaces the entry with a new buffer, count 1.
  EXPECT_EQ(QV_STATUS_OK, loaded->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_NE(live, Live(real));
  EXPECT_EQ(1, m_kReplay.GetResMap().Find(reinterpret_cast<long>(real))->references);
  // The test created this buffer itself. The replay context holds the buffers made by Run, not
  // this one, so it is released by hand.
  QV::clReleaseMemObject(real);
}

// Working memory without both descriptor callbacks: clCreateBuffer as recorded.
TEST_F(MemObject, WorkingMemoryWithoutBothCallbacksIsCreatedByTheDriver) {
  // Both callbacks add to one counter, which has to stay 0 to the end: a lone callback must not be
  // called even once.
  int calls = 0;
  auto alloc = [&](size_t, void*) { ++calls; return 3; };
  auto release = [&](int, void*) { ++calls; };
  const struct {
    bool alloc, free;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& k : cases) {
    // The trace shows the two flags as digits, for example "10" when only the allocation callback
    // is set.
    SCOPED_TRACE(std::to_string(k.alloc) + std::to_string(k.free));
    // Built anew for each case, so that a callback set in an earlier round can't still be there
    // and complete the pair.
    CFunc4Fd callbacks;
    if (k.alloc) callbacks.alloc_func = alloc;
    if (k.free) callbacks.free_func = release;
    m_kReplay.SetFunc4Fd(callbacks);
    CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
    // The null host pointer is what makes this working memory. With both callbacks set, the same
    // kind of record goes down the descriptor path instead, as
    // FailedWorkingMemoryImportHandsTheDescriptorBack shows.
    c->Record(kRecContext, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, 64, nullptr, kRecMem);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: ptr(%p, nullptr) is null", static_cast<void*>(nullptr))));
    EXPECT_EQ(1, log.Count("CCLCreateBuffer: WORKING_MEMORY"));
    int type = -1;
    cl_mem live = Live(kRecMem, &type);
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(0, type);
    EXPECT_EQ(64u, MemSize(live));
    EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: clmem(%p, %p)", static_cast<void*>(kRecMem),
                                  static_cast<void*>(live))));
  }
  EXPECT_EQ(0, calls);
}

// A host pointer outside the bound ranges (or only partly inside one) is
// dropped; with CL_MEM_USE_HOST_PTR the driver then fails the call.
TEST_F(MemObject, UntranslatedHostPointerReachesTheDriverAsNull) {
  std::vector<unsigned char> bound(64);
  // The bound range covers recorded addresses 0x10000 up to, but not including, 0x10040.
  QVBufMap_Set(&m_kReplay, Fake<void*>(0x10000), bound.data(), bound.size());
  // 0x90000 lies outside the range altogether. 0x10020 starts inside it, but 0x20 + 64 = 96 is
  // more than 64, so the last 32 bytes would have no memory behind them. Both must be treated
  // alike.
  for (uintptr_t recorded : {uintptr_t(0x90000), uintptr_t(0x10020)}) {
    CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
    c->Record(kRecContext, CL_MEM_USE_HOST_PTR, 64, Fake<void*>(recorded), kRecMem);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: ptr(%p, nullptr) is null", Fake<void*>(recorded))));
    // OpenCL demands a host pointer with CL_MEM_USE_HOST_PTR, so the null pointer comes back as
    // CL_INVALID_HOST_PTR. Nothing is published for a call that failed.
    EXPECT_EQ(1, log.Count(Format("CCLCreateBuffer: clCreateBuffer is fail(%d)", CL_INVALID_HOST_PTR)));
    EXPECT_EQ(1, log.Errors());
    EXPECT_EQ(nullptr, m_kReplay.GetResMap().Find(0x4000));
  }
}

// Descriptor path where the platform lacks clImportMemoryARM: the import
// fails and the descriptor still goes back to the client, once.
TEST_F(MemObject, FailedWorkingMemoryImportHandsTheDescriptorBack) {
  // One list for both callbacks, so a single comparison checks the order, the arguments and that
  // each ran exactly once: the allocation gets the buffer size 128, and the release gets the
  // descriptor 9 which the allocation returned.
  std::vector<std::string> calls;
  CFunc4Fd callbacks;
  callbacks.alloc_func = [&](size_t size, void*) { calls.push_back("alloc " + std::to_string(size)); return 9; };
  callbacks.free_func = [&](int fd, void*) { calls.push_back("free " + std::to_string(fd)); };
  m_kReplay.SetFunc4Fd(callbacks);
  CPointer<CCLCreateBuffer> c(new CCLCreateBuffer);
  c->Record(kRecContext, CL_MEM_READ_WRITE, 128, nullptr, kRecMem);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ((std::vector<std::string>{"alloc 128", "free 9"}), calls);
  EXPECT_EQ(1, log.Count("CCLCreateBuffer: clImportMemoryARM is fail(-5)"));
  EXPECT_EQ(1, log.Count("CCLCreateBuffer: Fd - free_func"));
  EXPECT_EQ(nullptr, m_kReplay.GetResMap().Find(0x4000));
}

// The image is recorded with null format and descriptor as well. Record has to accept them, and
// Run has to stop at the missing context before it needs either.
TEST_F(MemObject, MissingContextFailsEveryClass) {
  CPointer<CCLCreateBuffer> buffer(new CCLCreateBuffer);
  buffer->Record(Fake<cl_context>(0x2100), 0, 64, nullptr, kRecMem);
  CPointer<CCLCreateImage> image(new CCLCreateImage);
  image->Record(nullptr, 0, nullptr, nullptr, nullptr, kRecMem);
  CPointer<CCLImportMemory> import(new CCLImportMemory);
  import->Record(Fake<cl_context>(0x2100), 0, nullptr, Fake<void*>(0x50), 64, kRecMem);
  // Holds plain pointers for the loop only; the CPointer variables above own the commands and must
  // stay in scope.
  const struct {
    CCLCommand* command;
    const char* message;
  } cases[] = {{buffer.Get(), "CCLCreateBuffer: context is null"},
               {image.Get(), "CCLCreateImage: context is null"},
               {import.Get(), "CCLImportMemory: context is null"}};
  for (const auto& k : cases) {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, k.command->Run(QV_PROGRAM_ANY, &m_kReplay)) << k.message;
    EXPECT_EQ(1, log.Count(k.message));
    EXPECT_EQ(1, log.Errors());
    EXPECT_EQ(nullptr, m_kReplay.GetResMap().Find(0x4000));
  }
}

// Four bytes per pixel, so a 4 x 4 image takes exactly the 64 bytes that the tests below bind.
const cl_image_format kRGBA8 = {CL_RGBA, CL_UNSIGNED_INT8};

// All other fields stay zero. Zero pitches mean tightly packed rows, and zero mip levels and
// samples are what the replay accepts, so tests change just the field they are about.
cl_image_desc Image2D(size_t width, size_t height) {
  cl_image_desc desc = {};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = width;
  desc.image_height = height;
  return desc;
}

TEST_F(MemObject, ImageIsCreatedOnBoundHostMemoryWithoutAnUnpublishedBuffer) {
  const cl_image_format format = kRGBA8;
  cl_image_desc desc = Image2D(4, 4);
  std::vector<unsigned char> recorded(64), bound = Pattern(64, 11);
  cl_int err = CL_SUCCESS;
  cl_mem real = QV::clCreateImage(m_context, CL_MEM_COPY_HOST_PTR, &format, &desc, recorded.data(), &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // Set only after the real image exists, because the driver must not be handed a made-up buffer
  // handle. The recorded descriptor then differs from the one the image was created with.
  desc.buffer = Fake<cl_mem>(0x4400);  // never published: the replay passes NULL
  CCLCreateImage* c = new CCLCreateImage;
  c->Record(kRecContext, CL_MEM_COPY_HOST_PTR, &format, &desc, recorded.data(), real);
  // 108 is the sum of the values without padding: context 8, flags 8, the format's two 32-bit
  // values 8, the descriptor 68, host pointer 8 and image handle 8. The descriptor struct itself
  // is 72 bytes on a 64-bit platform because of alignment.
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 108, c->GetDiskUsed());
  CLoaded<CCLCreateImage> loaded(c);

  QVBufMap_Set(&m_kReplay, recorded.data(), bound.data(), bound.size());
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, loaded->Run(QV_PROGRAM_ANY, &m_kReplay));
  // The unpublished desc.buffer must not count as an error; it simply turns into NULL.
  EXPECT_EQ(0, log.Errors());
  EXPECT_EQ(1, log.Count(Format("CCLCreateImage: host_ptr(%p, %p)", static_cast<void*>(recorded.data()),
                                static_cast<void*>(bound.data()))));
  int type = -1;
  cl_mem live = Live(real, &type);
  ASSERT_NE(nullptr, live);
  EXPECT_EQ(0, type);
  std::vector<unsigned char> pixels(64);
  // OpenCL wants a depth of 1 in the region of a 2D image. The zero pitches in the read ask for
  // packed rows, so the 64 bytes can be compared directly with bound.
  const size_t origin[3] = {0, 0, 0}, region[3] = {4, 4, 1};
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueReadImage(m_queue, live, CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                                               nullptr, nullptr));
  EXPECT_EQ(bound, pixels);
  QV::clReleaseMemObject(real);
}

TEST_F(MemObject, ImageWithoutHostMemoryAndFailingImage) {
  const cl_image_format format = kRGBA8;
  cl_image_desc desc = Image2D(8, 2);
  CPointer<CCLCreateImage> c(new CCLCreateImage);
  // No range is bound here, so 0x7000 becomes null. The flags ask for neither use nor copy of host
  // memory, so the driver accepts the call, unlike the CL_MEM_USE_HOST_PTR buffer above.
  c->Record(kRecContext, CL_MEM_READ_WRITE, &format, &desc, Fake<void*>(0x7000), kRecMem);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLCreateImage: host_ptr(%p, nullptr) is null", Fake<void*>(0x7000))));
    ASSERT_NE(nullptr, Live(kRecMem));
  }
  desc.image_width = 0;
  CPointer<CCLCreateImage> bad(new CCLCreateImage);
  // A handle of its own, because kRecMem already has an entry from the successful run and couldn't
  // show that the failing one publishes nothing.
  bad->Record(kRecContext, CL_MEM_READ_WRITE, &format, &desc, nullptr, Fake<cl_mem>(0x4500));
  cl_int expected = CL_SUCCESS;
  // Makes the same invalid call directly and keeps the driver's error code. The replay is then
  // compared with what this driver reports for a zero width, not with a fixed value.
  EXPECT_EQ(nullptr, QV::clCreateImage(m_context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &expected));
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, bad->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLCreateImage: clCreateImage is fail(%d)", expected)));
  EXPECT_EQ(nullptr, m_kReplay.GetResMap().Find(0x4500));
}

// HostExtent returns how many bytes of host memory an image covers, or false when it can't tell.
// Dimensions that an image type does not use are filled with 7 or 9 in many rows, so a result that
// included them would be wrong.
TEST(ImageExtent, FromTypeSizesElementAndPitches) {
  auto desc = [](cl_mem_object_type type, size_t w, size_t h, size_t d, size_t a, size_t row, size_t slice) {
    cl_image_desc k = {};
    k.image_type = type;
    k.image_width = w;
    k.image_height = h;
    k.image_depth = d;
    k.image_array_size = a;
    k.image_row_pitch = row;
    k.image_slice_pitch = slice;
    return k;
  };
  // 2^62 makes products pass 64 bits: 16 bytes per pixel gives 2^66, 8 rows or slices give 2^65,
  // and width 4 times height 2^62 gives 2^64, which would wrap to 0 and look tiny. Each must give
  // false.
  const size_t kHuge = size_t(1) << 62;
  // A pitch counts only if it is larger than the packed size. "2D row pitch" has rows of 3 * 4 =
  // 12 bytes, pitch 32, so 5 * 32 = 160, with the last row counted in full. "2D pitch below the
  // row" has rows of 8 * 4 = 32 bytes, pitch 4, so 2 * 32 = 64. "3D pitches" takes the slice pitch
  // 100 over 3 * 16 = 48, so 2 * 100 = 200.
  const struct {
    const char* what;
    cl_image_format format;
    cl_image_desc desc;
    bool known;
    size_t bytes;
  } cases[] = {
      {"1D R8", {CL_R, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE1D, 10, 7, 7, 7, 0, 0), true, 10},
      {"1D buffer RGBA float", {CL_RGBA, CL_FLOAT}, desc(CL_MEM_OBJECT_IMAGE1D_BUFFER, 4, 0, 0, 0, 0, 0), true, 64},
      {"2D RGBA8", {CL_RGBA, CL_UNSIGNED_INT8}, desc(CL_MEM_OBJECT_IMAGE2D, 64, 64, 0, 0, 0, 0), true, 16384},
      {"2D row pitch", {CL_RG, CL_HALF_FLOAT}, desc(CL_MEM_OBJECT_IMAGE2D, 3, 5, 0, 0, 32, 0), true, 160},
      {"2D pitch below the row", {CL_RGBA, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D, 8, 2, 0, 0, 4, 0), true, 64},
      {"2D packed 565", {CL_RGB, CL_UNORM_SHORT_565}, desc(CL_MEM_OBJECT_IMAGE2D, 5, 3, 0, 0, 0, 0), true, 30},
      {"3D", {CL_R, CL_SIGNED_INT16}, desc(CL_MEM_OBJECT_IMAGE3D, 4, 3, 2, 9, 0, 0), true, 48},
      {"3D pitches", {CL_R, CL_SIGNED_INT16}, desc(CL_MEM_OBJECT_IMAGE3D, 4, 3, 2, 9, 16, 100), true, 200},
      {"1D array", {CL_RGBA, CL_UNSIGNED_INT32}, desc(CL_MEM_OBJECT_IMAGE1D_ARRAY, 2, 9, 9, 3, 0, 0), true, 96},
      {"1D array slice pitch", {CL_R, CL_FLOAT}, desc(CL_MEM_OBJECT_IMAGE1D_ARRAY, 2, 9, 9, 3, 0, 20), true, 60},
      {"2D array", {CL_BGRA, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D_ARRAY, 2, 3, 9, 4, 0, 0), true, 96},
      {"2D array pitches", {CL_A, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D_ARRAY, 2, 3, 9, 4, 8, 32), true, 128},
      {"depth stencil", {CL_DEPTH_STENCIL, CL_FLOAT}, desc(CL_MEM_OBJECT_IMAGE2D, 2, 2, 0, 0, 0, 0), true, 32},
      {"unknown order", {0x1234, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D, 2, 2, 0, 0, 0, 0), false, 0},
      {"unknown type", {CL_R, 0x1234}, desc(CL_MEM_OBJECT_IMAGE2D, 2, 2, 0, 0, 0, 0), false, 0},
      {"unknown image type", {CL_R, CL_FLOAT}, desc(CL_MEM_OBJECT_BUFFER, 2, 2, 0, 0, 0, 0), false, 0},
      {"width overflows", {CL_RGBA, CL_FLOAT}, desc(CL_MEM_OBJECT_IMAGE1D, kHuge, 1, 1, 1, 0, 0), false, 0},
      {"rows overflow", {CL_R, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D, kHuge, 8, 0, 0, 0, 0), false, 0},
      {"slices overflow", {CL_R, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE3D, 1, 1, 8, 0, 0, kHuge), false, 0},
      {"layers overflow", {CL_R, CL_UNORM_INT8}, desc(CL_MEM_OBJECT_IMAGE2D_ARRAY, 4, kHuge, 0, 4, 0, 0), false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 1, so a call that returns true without writing the size is caught.
    size_t bytes = 1;
    EXPECT_EQ(c.known, CCLCreateImage::HostExtent(c.format, c.desc, bytes)) << c.what;
    if (c.known) {
      EXPECT_EQ(c.bytes, bytes) << c.what;
    }
  }
}

// An image larger than the bound range it would be created on: the driver
// would read (copy) or write (use) past the client's memory.
TEST_F(MemObject, ImageLargerThanItsBoundRangeIsNotCreated) {
  const cl_image_format format = kRGBA8;
  std::vector<unsigned char> bound(64);
  const struct {
    cl_mem_flags flags;
    cl_image_desc desc;
    int status;
  } cases[] = {{CL_MEM_COPY_HOST_PTR, Image2D(64, 64), QV_STATUS_UNTRANSLATED_PTR},
               {CL_MEM_USE_HOST_PTR, Image2D(64, 64), QV_STATUS_UNTRANSLATED_PTR},
               {CL_MEM_COPY_HOST_PTR, Image2D(4, 5), QV_STATUS_UNTRANSLATED_PTR},
               {CL_MEM_COPY_HOST_PTR, Image2D(4, 4), QV_STATUS_OK}};
  // Only 64 bytes are bound. A 4 x 4 image needs 64 and just fits, 4 x 5 needs 80 and is refused,
  // and 64 x 64 needs 16384. The exact fit guards against a check that is one step too strict.
  for (const auto& c : cases) {
    // A replay context of its own keeps an image published by one case from being found in
    // another.
    CContextLocal replay;
    QVResMap_Set(&replay, kRecContext, m_context);
    QVBufMap_Set(&replay, Fake<void*>(0x9000), bound.data(), bound.size());
    CPointer<CCLCreateImage> image(new CCLCreateImage);
    image->Record(kRecContext, c.flags, &format, &c.desc, Fake<void*>(0x9000), kRecMem);
    CLogCapture log;
    EXPECT_EQ(c.status, image->Run(QV_PROGRAM_ANY, &replay));
    cl_mem live = QVResMap_Get(&replay, kRecMem);
    if (c.status == QV_STATUS_OK) {
      EXPECT_NE(nullptr, live);  // the replay releases it
      continue;
    }
    EXPECT_EQ(nullptr, live);
    EXPECT_EQ(1, log.Count(Format("CCLCreateImage: host_ptr(%p, nullptr) is null", Fake<void*>(0x9000))));
    EXPECT_EQ(1, log.Errors());
  }
  // A format whose element size is unknown cannot be bounded.
  const cl_image_format unknown = {CL_RGBA, 0x1234};
  const cl_image_desc desc = Image2D(1, 1);
  CPointer<CCLCreateImage> image(new CCLCreateImage);
  image->Record(kRecContext, CL_MEM_COPY_HOST_PTR, &unknown, &desc, Fake<void*>(0x9000), kRecMem);
  // The range is bound and a 1 x 1 image is tiny, so the pointer alone can't be the cause of the
  // refusal: it comes from the data type 0x1234, for which no element size is known.
  QVBufMap_Set(&m_kReplay, Fake<void*>(0x9000), bound.data(), bound.size());
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, image->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLCreateImage: host_ptr(%p) image extent is unknown or overflows",
                                Fake<void*>(0x9000))));
}

// OpenCL requires images without mip levels or samples; a loaded file that
// has them stops before the driver (which may exit on them) is called.
TEST_F(MemObject, ImageWithMipLevelsOrSamplesIsRefused) {
  // 64 bytes are enough for the 4 x 4 image, so the extent check has nothing to object to and the
  // refusal comes from the mip levels or samples.
  std::vector<unsigned char> bound(64);
  QVBufMap_Set(&m_kReplay, Fake<void*>(0x9000), bound.data(), bound.size());
  const struct {
    cl_uint mips, samples;
    const char* line;
  } cases[] = {{1, 0, "CCLCreateImage: num_mip_levels(1) is not 0"},
               {0, 4, "CCLCreateImage: num_samples(4) is not 0"},
               {3, 2, "CCLCreateImage: num_mip_levels(3) is not 0"}};
  // In the third case both fields are set, yet just one error is expected, naming the mip levels:
  // they are tested first and the command stops there.
  for (const auto& c : cases) {
    cl_image_desc desc = Image2D(4, 4);
    desc.num_mip_levels = c.mips;
    desc.num_samples = c.samples;
    CCLCreateImage* image = new CCLCreateImage;
    image->Record(kRecContext, CL_MEM_COPY_HOST_PTR, &kRGBA8, &desc, Fake<void*>(0x9000), kRecMem);
    CLoaded<CCLCreateImage> loaded(image);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, loaded->Run(QV_PROGRAM_ANY, &m_kReplay)) << c.line;
    EXPECT_EQ(nullptr, Live(kRecMem)) << c.line;
    EXPECT_EQ(1, log.Count(c.line));
    EXPECT_EQ(1, log.Errors()) << c.line;
  }
}

// The count includes the terminator, which may be 0 or -1: dma gives 3 and leaves out the two 7s,
// while later ends at -1 and gives 5. The dma-buf type is found in any pair before the terminator,
// so it counts in later but not in after, whose list ends at once. A null list has count 0.
TEST(ImportMemory, PropertyCountAndDmaTest) {
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0, 7, 7};
  const cl_import_properties_arm host[] = {CL_IMPORT_TYPE_ARM, 0x40B3, 0};
  const cl_import_properties_arm later[] = {CL_IMPORT_TYPE_PROTECTED_ARM, 1, CL_IMPORT_TYPE_ARM,
                                            CL_IMPORT_TYPE_DMA_BUF_ARM, -1};
  const cl_import_properties_arm after[] = {0, CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  const struct {
    const cl_import_properties_arm* list;
    size_t count;
    bool dma;
  } cases[] = {{nullptr, 0, false}, {dma, 3, true}, {host, 3, false}, {later, 5, true}, {after, 1, false}};
  for (const auto& k : cases) {
    EXPECT_EQ(k.count, CCLImportMemory::GetPropertyCount(k.list));
    EXPECT_EQ(k.dma, CCLImportMemory::IsImportDMA(k.list));
  }
}

TEST(ImportMemory, RecordStoresPropertiesUpToTheTerminator) {
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0, 7, 7};
  CPointer<CCLImportMemory> c(new CCLImportMemory);
  c->Record(kRecContext, CL_MEM_READ_WRITE, dma, Fake<void*>(0x50), 64, Fake<cl_mem>(0x4600));
  // 68 is 44 bytes of fixed values plus 3 properties of 8 bytes. The null list further down leaves
  // just the 44.
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 68, c->GetDiskUsed());
  vorn_test::ExpectSameBytesAfterReload(c.Get());
  std::vector<char> payload = vorn_test::PayloadBytes(c.Get());
  ASSERT_EQ(68u, payload.size());
  int32_t count = 0;
  // The property count is a 32-bit value behind the first two 8-byte values of the payload.
  std::memcpy(&count, payload.data() + 16, 4);
  EXPECT_EQ(3, count);

  CCLImportMemory* none = new CCLImportMemory;
  none->Record(kRecContext, 0, nullptr, Fake<void*>(0x50), 64, nullptr);
  EXPECT_EQ(none->CCLCommand::GetDiskUsed() + 44, none->GetDiskUsed());
  vorn_test::ExpectRoundTrip(none);
}

// A dma-buf import whose recorded descriptor is not bound imports nothing and
// marks the memory as unbound external memory.
TEST_F(MemObject, DmaImportWithoutBoundDescriptorPublishesNullExternal) {
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  // Covers both ways of being unbound: no entry at all for 0x50, and an entry whose descriptor is
  // -1. The command reports -1 and succeeds in both.
  for (bool entry : {false, true}) {
    CContextLocal replay;
    QVResMap_Set(&replay, kRecContext, m_context);
    if (entry) QVResMap_Set(&replay, Fake<void*>(0x50), CDynamicData::DescriptorEntry(-1), 0);
    CPointer<CCLImportMemory> c(new CCLImportMemory);
    c->Record(kRecContext, CL_MEM_READ_WRITE, dma, Fake<void*>(0x50), 64, kRecMem);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &replay));
    EXPECT_EQ(1, log.Count(Format("CCLImportMemory: fd(%p, %d) is null", Fake<void*>(0x50), -1)));
    EXPECT_EQ(0, log.Errors());
    // Find is needed to see the entry itself. The handle is null, and a plain lookup gives null
    // for a missing entry too.
    const CResourceMap::_Data* published = replay.GetResMap().Find(0x4000);
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(nullptr, published->handle);
    EXPECT_EQ(1, published->type);
    EXPECT_EQ(1, published->references);
  }
}

// The import takes the descriptor its tensor published, also once the
// tensor's data is gone.
TEST_F(MemObject, DmaImportAfterItsDataIsFreed) {
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  CDynamicData* data = new CDynamicData;
  // This reference keeps the data alive through Run. The matching decrement below gives it up
  // before the import runs, so the descriptor 5 must then come from the replay's own map.
  data->IncrementReferences();
  data->Record(1, nullptr, 64, Fake<const int*>(0x50));
  data->SetFd(5, true);
  ASSERT_EQ(QV_STATUS_OK, data->Run(QV_PROGRAM_ANY, &m_kReplay));
  data->DecrementReferences();
  CPointer<CCLImportMemory> c(new CCLImportMemory);
  c->Record(kRecContext, CL_MEM_READ_WRITE, dma, Fake<void*>(0x50), 64, kRecMem);
  CLogCapture log;
  // PoCL lacks the entry point: the dispatch function reports -5.
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLImportMemory: fd(%p, %d), tag(%d)", Fake<void*>(0x50), 5, 1)));
  // The recorded list has 3 values with its terminator, and one added name and value pair makes 5.
  EXPECT_EQ(1, log.Count("CCLImportMemory: Fd - [SecureMode] add PROTECTED properties, total size 5"));
  QVResMap_DecrementReferences(&m_kReplay, Fake<void*>(0x50));  // not a memory object to release
}

TEST_F(MemObject, HostImportNeedsTheMemoryEntry) {
  std::vector<unsigned char> memory(64);
  CPointer<CCLImportMemory> c(new CCLImportMemory);
  c->Record(kRecContext, CL_MEM_READ_WRITE, nullptr, Fake<void*>(0x50), 64, kRecMem);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, c->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLImportMemory: ptr is null"));
  }
  // PoCL lacks the entry point: the dispatch function reports -5.
  QVResMap_Set(&m_kReplay, Fake<void*>(0x50), memory.data());
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count("CCLImportMemory: clImportMemoryARM is fail(-5)"));
  EXPECT_EQ(nullptr, m_kReplay.GetResMap().Find(0x4000));
  QVResMap_DecrementReferences(&m_kReplay, Fake<void*>(0x50));  // not a memory object to release
}

TEST(MemObjectLog, KeysAndValues) {
  CPointer<CCLCreateBuffer> buffer(new CCLCreateBuffer);
  // The size is 2^32 + 5, but the log is expected to show 5, so only its low 32 bits are printed.
  // Don't read a logged size as the full value.
  buffer->Record(kRecContext, 0x21, (1ull << 32) + 5, Fake<void*>(0x7000), kRecMem);
  cl_image_format format = {CL_RGBA, CL_FLOAT};
  cl_image_desc desc = Image2D(17, 0);
  desc.buffer = Fake<cl_mem>(0x4700);
  CPointer<CCLCreateImage> image(new CCLCreateImage);
  image->Record(kRecContext, 0x4, &format, &desc, nullptr, kRecMem);
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  CPointer<CCLImportMemory> import(new CCLImportMemory);
  import->Record(kRecContext, 0x1, dma, Fake<void*>(0x50), 96, kRecMem);

  auto text = [](CObject* o) {
    CJsonLog json;
    o->DumpLog(json);
    return json.Text();
  };
  // Matches the exact text "key" : "value". The blanks that pad the keys belong to the match, so
  // changing the column width in a DumpLog breaks these checks.
  auto has = [](const std::string& t, const std::string& key, const std::string& value) {
    return t.find("\"" + key + "\" : \"" + value + "\"") != std::string::npos;
  };
  const std::string mem = Format("%p", static_cast<void*>(kRecMem));
  const std::string ctx = Format("%p", static_cast<void*>(kRecContext));
  std::string b = text(buffer.Get());
  EXPECT_TRUE(has(b, "DiskUsed", std::to_string(buffer->GetDiskUsed())));
  EXPECT_TRUE(has(b, "m_context", ctx));
  EXPECT_TRUE(has(b, "m_flags  ", "0x21"));
  EXPECT_TRUE(has(b, "m_size   ", "5"));
  EXPECT_TRUE(has(b, "m_ptr    ", Format("%p", Fake<void*>(0x7000))));
  EXPECT_TRUE(has(b, "m_clMem  ", mem));
  std::string i = text(image.Get());
  EXPECT_TRUE(has(i, "m_flags                               ", "0x4"));
  EXPECT_TRUE(has(i, "m_image_format.image_channel_data_type", std::to_string(CL_FLOAT)));
  EXPECT_TRUE(has(i, "m_image_desc.image_type               ", std::to_string(CL_MEM_OBJECT_IMAGE2D)));
  EXPECT_TRUE(has(i, "m_image_desc.image_width              ", "17"));
  EXPECT_TRUE(has(i, "m_image_desc.buffer                   ", Format("%p", Fake<void*>(0x4700))));
  EXPECT_TRUE(has(i, "m_host_ptr                            ", Format("%p", static_cast<void*>(nullptr))));
  EXPECT_TRUE(has(i, "m_clMem                               ", mem));
  std::string m = text(import.Get());
  EXPECT_TRUE(has(m, "m_context", ctx));
  EXPECT_TRUE(has(m, "m_flags  ", "0x1"));
  EXPECT_TRUE(has(m, "m_memory ", Format("%p", Fake<void*>(0x50))));
  EXPECT_TRUE(has(m, "m_size   ", "96"));
  EXPECT_TRUE(has(m, "m_clMem  ", mem));
  // The property list is left out of the log. Dropping the first letter from the search text makes
  // it match either capitalisation.
  EXPECT_EQ(std::string::npos, m.find("ropert"));
}

TEST(MemObjectCopy, CopiesCarryTheNameOnly) {
  CPointer<CCLCreateBuffer> buffer(new CCLCreateBuffer);
  buffer->SetName("working");
  buffer->Record(kRecContext, 0x1, 64, Fake<void*>(0x7000), kRecMem);
  CPointer<CObject> copy(buffer->CopyConstructTo());
  EXPECT_EQ("working", copy->GetName());
  // A copy must have the same payload as a newly made command, so none of the recorded values may
  // be carried over.
  EXPECT_EQ(vorn_test::PayloadBytes(CPointer<CCLCreateBuffer>(new CCLCreateBuffer).Get()),
            vorn_test::PayloadBytes(copy.Get()));
}

}  // namespace
