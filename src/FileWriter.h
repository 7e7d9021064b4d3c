// Writes a file so that its target stays what it was. A regular file (or a
// name that does not exist yet) is replaced whole by a synced temporary file
// written beside it, with the old file's mode and, where permitted, its owner;
// until Commit succeeds the old bytes stay. Symlinks are followed to their
// final target, which is replaced while the links stay. Devices, FIFOs,
// files with several names, and files in a directory where no file can be
// created are written in place, as fopen(path, "wb") would; Reserve makes
// room there before the first write, so that a lack of space keeps the old
// bytes.
#ifndef VORN_FILEWRITER_H
#define VORN_FILEWRITER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace QV {

class CFileWriter {
 public:
  static constexpr size_t BUFFER_BYTES = size_t{1} << 20;

  CFileWriter() = default;
  CFileWriter(const CFileWriter&) = delete;
  CFileWriter& operator=(const CFileWriter&) = delete;
  ~CFileWriter() { Abandon(); }

  // False, with Error() set, when the target cannot be opened for writing.
  bool Open(const char* path);
  // Whether the target is written in place: its old bytes go as writing starts.
  bool InPlace() const { return m_bInPlace; }
  // Room for a file of `bytes` bytes, to ask before the first write. A
  // regular file written in place gets its blocks allocated (on failure its
  // old bytes and length stay); a block device must hold that many bytes.
  // FIFOs, character devices and replaced targets hold no old bytes to keep:
  // nothing to do. False, with Error() set, when there is no room.
  bool Reserve(uint64_t bytes);
  // Buffered; large blocks go to the file directly. False once anything failed.
  bool Write(const void* data, size_t size) {
    if (size <= m_uiCapacity - m_uiUsed) {
      if (size) std::memcpy(m_pcBuffer.get() + m_uiUsed, data, size);
      m_uiUsed += size;
      return true;
    }
    return WriteSlow(data, size);
  }
  // Flushes, syncs and puts the file in place. False, with Error() set, on failure.
  bool Commit();
  // Drops the temporary file; a file written in place stays as it is.
  void Abandon();
  // errno of the first failure, 0 when none.
  int Error() const { return m_iError; }

  // Temporary file number serial in dir: a short name whatever the target's.
  static std::string TempPath(const std::string& dir, unsigned serial);

 private:
  bool WriteSlow(const void* data, size_t size);
  bool Flush();
  bool WriteAll(const char* data, size_t size);
  bool Fail(int err);
  bool OpenTemporary(const std::string& dir, bool existing);
  bool ExtendWithZeros(off_t from, off_t to);
  void CopyOwnerAndMode(uid_t uid, gid_t gid, mode_t mode);

  int m_iFd = -1;
  bool m_bInPlace = false;
  bool m_bRegular = false;
  int m_iError = 0;
  std::string m_kTarget;  // what the temporary file is renamed to
  std::string m_kTemp;    // empty when writing in place
  std::unique_ptr<char[]> m_pcBuffer;
  size_t m_uiCapacity = 0;  // 0 after a failure, so that every write takes the slow path
  size_t m_uiUsed = 0;
  uint64_t m_ullWritten = 0;
};

}  // namespace QV

#endif
