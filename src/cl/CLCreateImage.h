// Records and replays clCreateImage.
#ifndef VORN_CL_CLCREATEIMAGE_H
#define VORN_CL_CLCREATEIMAGE_H

#include "cl/CLCommand.h"

namespace QV {

class CCLCreateImage : public CCLCommandT<CCLCreateImage> {
 public:
  CCLCreateImage() = default;
  CCLCreateImage(const CCLCreateImage& other) : CCLCommandT(other) {}

  // A null format or descriptor is recorded as zeros.
  int Record(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
             const cl_image_desc* image_desc, void* host_ptr, cl_mem result);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Bytes of host memory an image of this format and descriptor spans, from
  // its type, sizes, element size and pitches (a pitch of 0 or below the
  // least one counts as the least one); false for an unknown format or type,
  // or when the size overflows.
  static bool HostExtent(const cl_image_format& format, const cl_image_desc& desc, size_t& bytes);

  // Payload: context, flags, format, descriptor, host pointer, image; sizes as 8 bytes.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Value(self.m_flags);
    a.Value(self.m_image_format.image_channel_order);
    a.Value(self.m_image_format.image_channel_data_type);
    auto& desc = self.m_image_desc;
    a.Value(desc.image_type);
    for (auto* size : {&desc.image_width, &desc.image_height, &desc.image_depth, &desc.image_array_size,
                       &desc.image_row_pitch, &desc.image_slice_pitch})
      a.Value(*size);
    a.Value(desc.num_mip_levels);
    a.Value(desc.num_samples);
    a.Handle(desc.buffer);
    a.Handle(self.m_host_ptr);
    a.Handle(self.m_clMem);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  static_assert(sizeof(size_t) == 8, "image sizes are saved as 8-byte values");

  cl_context m_context = nullptr;
  uint64_t m_flags = 0;
  cl_image_format m_image_format{};
  cl_image_desc m_image_desc{};
  void* m_host_ptr = nullptr;
  cl_mem m_clMem = nullptr;
};

}  // namespace QV

#endif
