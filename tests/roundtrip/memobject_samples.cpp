#include "Samples.h"
#include "cl/CommandTestUtil.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateImage.h"
#include "cl/CLImportMemory.h"

using namespace QV;
using vorn_test::Fake;

VORN_SAMPLE("CCLCreateBuffer", [] {
  CCLCreateBuffer* c = new CCLCreateBuffer;
  c->SetName("buffer");
  c->Record(Fake<cl_context>(0x2000), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, 4096, Fake<void*>(0x7000),
            Fake<cl_mem>(0x4000));
  return c;
});
VORN_SAMPLE("CCLCreateImage", [] {
  cl_image_format format = {CL_RGBA, CL_UNSIGNED_INT8};
  cl_image_desc desc = {};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = 16;
  desc.image_height = 8;
  desc.image_depth = 1;
  desc.image_array_size = 1;
  desc.image_row_pitch = 64;
  desc.buffer = Fake<cl_mem>(0x4100);
  CCLCreateImage* c = new CCLCreateImage;
  c->Record(Fake<cl_context>(0x2000), CL_MEM_READ_ONLY, &format, &desc, Fake<void*>(0x7100),
            Fake<cl_mem>(0x4200));
  return c;
});
VORN_SAMPLE("CCLImportMemory", [] {
  const cl_import_properties_arm properties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  CCLImportMemory* c = new CCLImportMemory;
  c->Record(Fake<cl_context>(0x2000), CL_MEM_READ_WRITE, properties, Fake<void*>(0x7200), 256,
            Fake<cl_mem>(0x4300));
  return c;
});
