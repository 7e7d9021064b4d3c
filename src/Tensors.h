// Input and output tensor sets of a program: tensor id -> dynamic data; the
// input set also keeps byte copies of its inputs for bit-true replay.
#ifndef VORN_TENSORS_H
#define VORN_TENSORS_H

#include <map>
#include <utility>
#include <vector>

#include "DynamicData.h"
#include "Object.h"
#include "ObjectT.h"
#include "StaticData.h"

namespace QV {

// What both sets share: the id map, its payload, its keys and its run.
class CTensorSet : public CCommand {
 public:
  using DataMap = std::map<int, CPointer<CDynamicData>>;

  CTensorSet() = default;
  // A copy carries the name only.
  CTensorSet(const CTensorSet& other) : CCommand(other) {}

  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;
  int GetMemoryUsed() const override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  virtual int AddRecord(int id, const void* ptr, size_t size, const int* fd_ptr);
  CDynamicData* GetData(int id) const {
    auto it = m_kDynamicData.find(id);
    return it == m_kDynamicData.end() ? nullptr : it->second.Get();
  }
  const DataMap& GetDynamicData() const { return m_kDynamicData; }

  // Payload: the (id, reference) pairs of the map, in id order.
  template <class Self, class A>
  static void Fields(Self& self, A& a) { TensorPairs(a, self.m_kDynamicData, true); }
  // Keys: the map's data as objects.
  void LogFields(CJsonLog& log) const;

 protected:
  // int32 count, then (int32 id, reference) pairs of 12 bytes each. A load
  // fails with "tensor ids out of order or repeated" unless the ids are
  // unique and, when `ascending`, in ascending order; it leaves each
  // reference null for Link to resolve. Instantiated in Tensors.cpp for the
  // reader, writer and sizer.
  template <class A, class Pairs>
  static void TensorPairs(A& a, Pairs& pairs, bool ascending);

  // Prefix of the run failure message ("InputTensors", "OutputTensors").
  virtual const char* SetName() const = 0;

  DataMap m_kDynamicData;
};

class CInputTensors : public CObjectT<CInputTensors, CTensorSet> {
 public:
  using CopyList = std::vector<std::pair<int, CPointer<CStaticData>>>;

  CInputTensors() = default;
  CInputTensors(const CInputTensors& other) : CObjectT(other) {}

  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;
  int GetMemoryUsed() const override;
  int Run(QVProgramType stage, CContextLocal* context) override;
  int AddRecord(int id, const void* ptr, size_t size, const int* fd_ptr) override;

  const CopyList& GetInputsForBitTrue() const { return m_kInputsForBitTrue; }

  // Payload: the set's, then the (id, copy) pairs, in list order.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    CTensorSet::Fields(self, a);
    TensorPairs(a, self.m_kInputsForBitTrue, false);
  }
  // The set's keys; the copies are not in the dump.
  using CTensorSet::LogFields;

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Tree";

 protected:
  const char* SetName() const override { return "InputTensors"; }

 private:
  CopyList m_kInputsForBitTrue;
};

class COutputTensors : public CObjectT<COutputTensors, CTensorSet> {
 public:
  COutputTensors() = default;
  COutputTensors(const COutputTensors& other) : CObjectT(other) {}

  // Payload and keys: the set's.
  using CTensorSet::Fields;
  using CTensorSet::LogFields;

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Tree";

 protected:
  const char* SetName() const override { return "OutputTensors"; }
};

}  // namespace QV

#endif
