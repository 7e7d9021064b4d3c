// CObjectT<D, Base>: the operations every streamed class implements the same
// way. A class `CX` derives from `CObjectT<CX, Base>` and states only what is
// its own:
//   - `static const CRTTI ms_kRTTI` {"CX", &Base::ms_kRTTI};
//   - `template <class Self, class A> static void Fields(Self&, A&)`, its
//     payload after Base's (Payload.h);
//   - `void LogFields(CJsonLog&) const`, its JSON keys after "DiskUsed";
//     without one, the keys are its fields' names (PayloadLog);
//   - `static constexpr const char* kTraceTag`, where its factory, Load and
//     Save trace under one tag; without one they trace under "Factory",
//     "Load" and "Save".
// GetMemoryUsed, Link, RegisterUniqueObject and Run stay the class's own.
#ifndef VORN_OBJECTT_H
#define VORN_OBJECTT_H

#include "JsonLog.h"
#include "Log.h"
#include "Object.h"
#include "Payload.h"
#include "Stream.h"

namespace QV {

template <class D, class Base>
class CObjectT : public Base {
 public:
  CObjectT() = default;
  CObjectT(const CObjectT& other) : Base(other) {}

  const CRTTI* GetRTTI() const override { return &D::ms_kRTTI; }
  CObject* CopyConstructTo() const override { return new D(static_cast<const D&>(*this)); }

  void Load(CStream& stream, CMemberLink* link) override {
    QV_TRACE(D::kTraceTag ? D::kTraceTag : "Load", "Load");
    Base::Load(stream, link);
    PayloadLoad(static_cast<D&>(*this), stream, link);
  }
  void Save(CStream& stream) override {
    QV_TRACE(D::kTraceTag ? D::kTraceTag : "Save", "Save");
    Base::Save(stream);
    PayloadSave(static_cast<const D&>(*this), stream);
  }
  int GetDiskUsed() const override {
    return PayloadDiskUsed(static_cast<const D&>(*this), Base::GetDiskUsed());
  }
  void Log(CJsonLog& log) const override {
    Base::Log(log);
    log.Log("DiskUsed", "%d", GetDiskUsed());
    static_cast<const D*>(this)->LogFields(log);
  }
  // The keys of a class that states none: its fields' names.
  void LogFields(CJsonLog& log) const { PayloadLog(static_cast<const D&>(*this), log); }

  static void RegisterFactory() { CObject::RegisterClass(D::ms_kRTTI.GetName(), &CObjectT::Factory); }
  static CObject* Factory(CStream& stream) {
    return CStream::Create<D>(stream, D::kTraceTag ? D::kTraceTag : "Factory");
  }

  static constexpr const char* kTraceTag = nullptr;
};

}  // namespace QV

#endif
