// Version of the program stream format.
#ifndef VORN_VERSION_H
#define VORN_VERSION_H

namespace QV {

// Build version reported by the runs of the C APIs.
constexpr const char* kBuildVersion = "Vorn-1.0.0.96ea6d0_2020082018";

class CVersion {
 public:
  static constexpr int MAJOR = 1;
  static constexpr int MINOR = 1;
  static constexpr const char* CURRENT = "Vorn Version 0.9";
  static constexpr int LENGTH = 17;

  CVersion() = default;
  CVersion(int major, int minor) : m_iMajor(major), m_iMinor(minor) {}
  // Parses a file header; an unparsable header gives (-1, -1).
  explicit CVersion(const char* header);

  int GetMajor() const { return m_iMajor; }
  int GetMinor() const { return m_iMinor; }
  int GetCombined() const { return m_iMajor * 100 + m_iMinor; }
  bool IsValid() const { return GetCombined() >= 1 && GetCombined() <= 101; }

  bool operator==(const CVersion& o) const { return GetCombined() == o.GetCombined(); }
  bool operator!=(const CVersion& o) const { return GetCombined() != o.GetCombined(); }
  bool operator<(const CVersion& o) const { return GetCombined() < o.GetCombined(); }
  bool operator<=(const CVersion& o) const { return GetCombined() <= o.GetCombined(); }
  bool operator>(const CVersion& o) const { return GetCombined() > o.GetCombined(); }
  bool operator>=(const CVersion& o) const { return GetCombined() >= o.GetCombined(); }

 private:
  int m_iMajor = -1;
  int m_iMinor = -1;
};

}  // namespace QV

#endif
