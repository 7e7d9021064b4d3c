#include "FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace QV {

namespace {

std::atomic<unsigned> gs_uiTempSerial{0};

// Symlink hops followed before giving up, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;

std::string DirectoryOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// Final target of path after every symlink, and whether it exists (st then
// holds its status). False with errno when it cannot be resolved.
bool ResolveTarget(const char* path, std::string& target, bool& exists, struct stat& st) {
  target = path;
  for (int hop = 0;; ++hop) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
    if (hop == MAX_LINK_HOPS) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    ssize_t n = ::readlink(target.c_str(), link, sizeof(link));
    if (n < 0) return false;
    if (static_cast<size_t>(n) == sizeof(link)) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(link, static_cast<size_t>(n));
    target = next[0] == '/' ? next : DirectoryOf(target) + "/" + next;
  }
}

// Results of fsync that only say the file kind cannot be synced.
bool SyncUnsupported(int err) { return err == EINVAL || err == ENOTSUP || err == EROFS; }

}  // namespace

std::string CFileWriter::TempPath(const std::string& dir, unsigned serial) {
  return dir + "/.vorn." + std::to_string(::getpid()) + "." + std::to_string(serial) + ".tmp";
}

bool CFileWriter::Fail(int err) {
  if (!m_iError) m_iError = err ? err : EIO;
  m_uiCapacity = m_uiUsed = 0;
  return false;
}

bool CFileWriter::Open(const char* path) {
  Abandon();
  m_iError = 0;
  m_bInPlace = m_bRegular = false;
  m_ullWritten = 0;
  if (!path || !*path) return Fail(ENOENT);
  struct stat st = {};
  bool exists = ::stat(path, &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  m_kTarget = path;
  m_bRegular = !exists || S_ISREG(st.st_mode);
  bool replace = !exists || (S_ISREG(st.st_mode) && st.st_nlink == 1);
  if (replace) {
    // The temporary file goes beside the final target of the symlinks. A
    // name that resolves to another file than the one stat saw (a link of
    // /proc, or one changed meanwhile) is written in place.
    struct stat last = {};
    bool found = false;
    std::string target;
    if (!ResolveTarget(path, target, found, last)) return Fail(errno);
    if (found != exists || (exists && (last.st_dev != st.st_dev || last.st_ino != st.st_ino)))
      replace = false;
    else
      m_kTarget = target;
  }
  if (!replace) {
    // Every name keeps seeing the same file. The old length goes at Commit,
    // so that a shorter file needs no new space.
    m_bInPlace = true;
    m_iFd = ::open(m_kTarget.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_iFd < 0) return Fail(errno);
  } else {
    if (exists) {
      // Refused as fopen would refuse it (read-only file, busy executable, ...).
      int probe = ::open(m_kTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (probe < 0) return Fail(errno);
      // Its cached pages are about to be stale: free them for the new bytes.
      (void)::posix_fadvise(probe, 0, 0, POSIX_FADV_DONTNEED);
      ::close(probe);
    }
    if (!OpenTemporary(DirectoryOf(m_kTarget), exists)) {
      if (!exists || (errno != EACCES && errno != EPERM)) return Fail(errno);
      // No file can be created beside it: write it in place instead.
      m_bInPlace = true;
      m_iFd = ::open(m_kTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (m_iFd < 0) return Fail(errno);
    } else if (exists) {
      CopyOwnerAndMode(st.st_uid, st.st_gid, st.st_mode);
      if (m_iError) {
        Abandon();
        return false;
      }
    }
  }
  m_pcBuffer.reset(new char[BUFFER_BYTES]);
  m_uiCapacity = BUFFER_BYTES;
  m_uiUsed = 0;
  return true;
}

bool CFileWriter::OpenTemporary(const std::string& dir, bool existing) {
  // A new file gets what fopen would give it (0666 less the umask); a copy of
  // an existing one starts private and takes the old mode once its owner is set.
  mode_t mode = existing ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempPath(dir, gs_uiTempSerial++);
    m_iFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (m_iFd >= 0) {
      m_kTemp = temp;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void CFileWriter::CopyOwnerAndMode(uid_t uid, gid_t gid, mode_t mode) {
  struct stat own = {};
  if (::fstat(m_iFd, &own) != 0) {
    Fail(errno);
    return;
  }
  if ((own.st_uid != uid || own.st_gid != gid) && ::fchown(m_iFd, uid, gid) != 0)
    (void)::fchown(m_iFd, static_cast<uid_t>(-1), gid);  // at least the group, where we belong to it
  if (::fstat(m_iFd, &own) != 0) {
    Fail(errno);
    return;
  }
  // Set-id bits only for the owner and group that had them.
  mode &= 07777;
  if (own.st_uid != uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (own.st_gid != gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if (::fchmod(m_iFd, mode) != 0) Fail(errno);
}

bool CFileWriter::Reserve(uint64_t bytes) {
  if (m_iError || m_iFd < 0) return Fail(m_iError ? m_iError : EBADF);
  if (!m_bInPlace) return true;
  struct stat st = {};
  if (::fstat(m_iFd, &st) != 0) return Fail(errno);
  if (bytes > static_cast<uint64_t>(INT64_MAX)) return Fail(EFBIG);
  const auto size = static_cast<off_t>(bytes);
  if (S_ISBLK(st.st_mode)) {
    off_t capacity = ::lseek(m_iFd, 0, SEEK_END);
    if (capacity < 0 || ::lseek(m_iFd, 0, SEEK_SET) != 0) return Fail(errno);
    return size <= capacity || Fail(ENOSPC);
  }
  if (!S_ISREG(st.st_mode) || size == 0) return true;
  int err = ::posix_fallocate(m_iFd, 0, size);
  if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
    // No allocation on this file system: the bytes past the old end are
    // written as zeros instead, which leaves the old ones alone.
    err = size <= st.st_size || ExtendWithZeros(st.st_size, size) ? 0 : m_iError;
  }
  if (err == 0) return true;
  // A failed allocation may have grown the file: its old length comes back.
  struct stat now = {};
  if (::fstat(m_iFd, &now) == 0 && now.st_size != st.st_size) (void)::ftruncate(m_iFd, st.st_size);
  return Fail(err);
}

bool CFileWriter::ExtendWithZeros(off_t from, off_t to) {
  static const char kZeros[4096] = {};
  while (from < to) {
    size_t n = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(sizeof(kZeros))));
    ssize_t done = ::pwrite(m_iFd, kZeros, n, from);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return Fail(done < 0 ? errno : ENOSPC);
    from += done;
  }
  return true;
}

bool CFileWriter::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(m_iFd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(ENOSPC);
    data += n;
    size -= static_cast<size_t>(n);
    m_ullWritten += static_cast<uint64_t>(n);
  }
  return true;
}

bool CFileWriter::Flush() {
  if (m_iError || m_iFd < 0) return Fail(m_iError ? m_iError : EBADF);
  size_t used = m_uiUsed;
  m_uiUsed = 0;
  return WriteAll(m_pcBuffer.get(), used);
}

bool CFileWriter::WriteSlow(const void* data, size_t size) {
  if (!Flush()) return false;
  if (size >= m_uiCapacity) return WriteAll(static_cast<const char*>(data), size);
  std::memcpy(m_pcBuffer.get(), data, size);
  m_uiUsed = size;
  return true;
}

bool CFileWriter::Commit() {
  if (!Flush()) {
    Abandon();
    return false;
  }
  if (m_bInPlace && m_bRegular && ::ftruncate(m_iFd, static_cast<off_t>(m_ullWritten)) != 0)
    Fail(errno);
  if (!m_iError && ::fsync(m_iFd) != 0 && !SyncUnsupported(errno)) Fail(errno);
  int fd = m_iFd;
  m_iFd = -1;
  if (::close(fd) != 0 && !m_iError) Fail(errno);
  if (m_iError) {
    Abandon();
    return false;
  }
  m_pcBuffer.reset();
  if (m_bInPlace) return true;
  if (::rename(m_kTemp.c_str(), m_kTarget.c_str()) != 0) {
    Fail(errno);
    Abandon();
    return false;
  }
  m_kTemp.clear();
  // The rename itself is durable once the directory is synced.
  int dir = ::open(DirectoryOf(m_kTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail(errno);
  if (::fsync(dir) != 0 && !SyncUnsupported(errno)) Fail(errno);
  ::close(dir);
  return m_iError == 0;
}

void CFileWriter::Abandon() {
  if (m_iFd >= 0) ::close(m_iFd);
  m_iFd = -1;
  if (!m_kTemp.empty()) ::unlink(m_kTemp.c_str());
  m_kTemp.clear();
  m_pcBuffer.reset();
  m_uiCapacity = m_uiUsed = 0;
}

}  // namespace QV
