// Saving a program or a JSON dump keeps the target what it was: kind, mode,
// owner, links; a failed save leaves the old bytes and no stray file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "DummyCommand.h"
#include "JsonLog.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"
#include "StreamTestUtil.h"

using namespace QV;

namespace {

// Serves as user and group ID at once, for the file handed to another owner and for the child
// process. It must not be 0, since root would get past the read-only folder checks.
constexpr uid_t kOtherId = 65534;

// A file that cannot be opened reads as an empty string, so a missing target shows up as a content
// mismatch.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// lstat looks at a link itself, which is how the tests tell a kept symlink from one replaced by a
// plain file. If the call fails, the test is marked failed and the zeroed struct is returned.
struct stat LStat(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
  return st;
}

// A program of `commands` dummy commands and one static data of `bytes` bytes.
CPointer<CProgram> MakeProgram(size_t bytes, int commands) {
  CPointer<CProgram> p(new CProgram(QV_PROGRAM_ANY));
  p->SetName("saved");
  for (int i = 0; i < commands; ++i) p->AttachCommand(new CDummyCommand);
  std::vector<char> data(bytes, 'd');
  CStaticData* s = new CStaticData;
  s->Record(data.data(), data.size());
  p->AttachCommand(s);
  return p;
}

// The kinds of save: the program stream, the JSON dump kept in memory and
// the one streamed to the file.
struct CSaver {
  // Becomes the suffix of the test name and also picks the saver whose log line is checked for a
  // directory target.
  const char* name;
  // True means success. The savers differ here: CStream::Save returns 1 when it worked and
  // SaveJsonDump returns 0, so each lambda maps its own code to a bool.
  std::function<bool(CProgram*, const std::string&)> save;
  std::function<std::string(CProgram*)> content;  // what a save writes
};

const CSaver kSavers[] = {
    {"Program",
     [](CProgram* p, const std::string& path) {
       CStream stream;
       stream.Insert(p);
       return stream.Save(path.c_str()) == 1;
     },
     [](CProgram* p) {
       // SaveBody leaves out the version header, so it is put in front. Passing the length keeps
       // the NUL that ends the header inside the string.
       std::vector<char> body = vorn_test::SaveBody({p});
       return std::string(CVersion::CURRENT, CVersion::LENGTH) + std::string(body.begin(), body.end());
     }},
    {"JsonDump",
     [](CProgram* p, const std::string& path) {
       CJsonLog log;
       p->DumpLog(log);
       return log.Save(path.c_str());
     },
     [](CProgram* p) {
       CJsonLog log;
       p->DumpLog(log);
       return log.Text();
     }},
    {"JsonStream", [](CProgram* p, const std::string& path) { return SaveJsonDump(p, path.c_str()) == 0; },
     [](CProgram* p) {
       // The streamed dump is compared with the text built in memory, so both JSON routes have to
       // give the same bytes.
       CJsonLog log;
       p->DumpLog(log);
       return log.Text();
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CSaver.
void PrintTo(const CSaver& saver, std::ostream* os) { *os << saver.name; }

// Gives each test a folder of its own and a small program. Save() and Content() both read
// m_kProgram when called, so a test that swaps the program changes what is saved and what is
// expected together.
class SaveTarget : public ::testing::TestWithParam<CSaver> {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X in place, hence a writable string. It makes the folder with mode
    // 0700, which would shut out the other user.
    std::string pattern = ::testing::TempDir() + "vorn_target_XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
    m_kDir = pattern;
    ::chmod(m_kDir.c_str(), 0755);  // reachable by the unprivileged child below
    m_kProgram = MakeProgram(1024, 3);
  }
  void TearDown() override {
    // The mount has to go first: remove_all could empty the mounted file system but not delete a
    // folder that is still a mount point.
    if (!m_kMount.empty()) ::umount(m_kMount.c_str());
    ::chmod(m_kDir.c_str(), 0755);
    std::filesystem::remove_all(m_kDir);
  }
  std::string Path(const std::string& name) const { return m_kDir + "/" + name; }
  bool Save(const std::string& path) { return GetParam().save(m_kProgram, path); }
  std::string Content() { return GetParam().content(m_kProgram); }
  // Names in dir: only those the test made, no temporary file left.
  void ExpectOnly(const std::string& dir, std::set<std::string> names) {
    std::set<std::string> seen;
    // The iterator also gives names that start with a dot, so a hidden temporary file would be
    // noticed.
    for (const auto& e : std::filesystem::directory_iterator(dir)) seen.insert(e.path().filename());
    EXPECT_EQ(names, seen);
  }
  // Runs fn in a child process that, when run as root, gives up its privileges
  // first; returns fn's result.
  bool RunUnprivileged(const std::function<bool()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The group is changed first, because after setuid the process no longer has the right to
      // change it. Status 2 is kept for a failed change, apart from 1 for a false result. _exit
      // ends the child without running the exit handlers or flushing the stdio buffers copied from
      // the parent.
      if (::geteuid() == 0 && (::setgid(kOtherId) != 0 || ::setuid(kOtherId) != 0)) ::_exit(2);
      ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    // Only the exit status comes back from the child; an expectation that fails inside fn would be
    // counted in the child's copy of the test state.
    EXPECT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(2, WEXITSTATUS(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string m_kDir;
  // Set just before a mount and cleared if the mount fails, so a non-empty value tells TearDown to
  // unmount.
  std::string m_kMount;
  CPointer<CProgram> m_kProgram;
};

// Runs a table of targets through the same steps: set up, save, compare content, check, list the
// folder, clean up. The lambdas capture by reference and run only inside the loop below.
TEST_P(SaveTarget, KeepsWhatTheTargetWas) {
  // Five bytes short of the 255 that Linux file systems usually allow, so a temporary name made by
  // adding a longer suffix to the target's name would be refused.
  const std::string name250(250, 'n');
  struct CCase {
    const char* what;
    std::function<std::string()> setUp;  // gives the path saved to
    std::function<void(const std::string&)> check;
    std::set<std::string> names;         // what the folder then holds
  };
  std::vector<CCase> cases = {
      {"new file gets the mode fopen gives",
       [&] { return Path("new"); },
       [&](const std::string& p) { EXPECT_EQ(0640u, LStat(p).st_mode & 07777); },
       {"new"}},
      {"0600 file keeps its mode and owner",
       [&] {
         WriteText(Path("private"), "old");
         ::chmod(Path("private").c_str(), 0600);
         // Only root can give a file away. For other users the owner stays the one running the
         // test, which the check below allows for.
         if (::geteuid() == 0) {
           EXPECT_EQ(0, ::chown(Path("private").c_str(), kOtherId, kOtherId));
         }
         return Path("private");
       },
       [&](const std::string& p) {
         struct stat st = LStat(p);
         EXPECT_TRUE(S_ISREG(st.st_mode));
         EXPECT_EQ(0600u, st.st_mode & 07777);
         EXPECT_EQ(::geteuid() == 0 ? kOtherId : ::geteuid(), st.st_uid);
       },
       {"private"}},
      {"symlink stays, its final target is replaced",
       [&] {
         ::mkdir(Path("real").c_str(), 0755);
         WriteText(Path("real/file"), "old");
         ::chmod(Path("real/file").c_str(), 0640);
         // Relative link texts are resolved from the folder of the link: link leads to hop, and
         // hop to real/file.
         EXPECT_EQ(0, ::symlink("real/file", Path("hop").c_str()));
         EXPECT_EQ(0, ::symlink("hop", Path("link").c_str()));
         return Path("link");
       },
       [&](const std::string& p) {
         EXPECT_TRUE(S_ISLNK(LStat(p).st_mode));
         // Still pointing at hop shows that the first link was not rewritten to the final path.
         EXPECT_EQ("hop", std::filesystem::read_symlink(p).string());
         EXPECT_EQ(0640u, LStat(Path("real/file")).st_mode & 07777);
         EXPECT_EQ(Content(), ReadText(Path("real/file")));
         // The folder of the final target is listed too, since a temporary file could be left
         // there and not beside the link.
         ExpectOnly(Path("real"), {"file"});
       },
       {"link", "hop", "real"}},
      {"dangling symlink gets its target",
       [&] {
         EXPECT_EQ(0, ::symlink("absent", Path("dangling").c_str()));
         return Path("dangling");
       },
       [&](const std::string& p) {
         EXPECT_TRUE(S_ISLNK(LStat(p).st_mode));
         EXPECT_EQ(Content(), ReadText(Path("absent")));
       },
       {"dangling", "absent"}},
      {"hard link keeps both names on one file",
       [&] {
         WriteText(Path("one"), "old content longer than nothing");
         EXPECT_EQ(0, ::link(Path("one").c_str(), Path("two").c_str()));
         return Path("one");
       },
       [&](const std::string& p) {
         // A save that renamed a new file over the target would give this name a new inode and
         // leave the other name with the old bytes.
         EXPECT_EQ(LStat(p).st_ino, LStat(Path("two")).st_ino);
         EXPECT_EQ(2u, LStat(p).st_nlink);
         EXPECT_EQ(Content(), ReadText(Path("two")));
       },
       {"one", "two"}},
      {"250-byte name",
       [&] {
         WriteText(Path(name250), "old");
         return Path(name250);
       },
       [&](const std::string&) {}, {name250}},
  };
  // fopen asks for 0666, and 0666 with the bits of 027 removed is 0640, the mode expected of a new
  // file. The mask also applies to the files made by setUp, so those call chmod afterwards.
  mode_t mask = ::umask(027);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = c.setUp();
    ASSERT_TRUE(Save(path));
    EXPECT_EQ(Content(), ReadText(path));
    c.check(path);
    ExpectOnly(m_kDir, c.names);
    // Each case starts with an empty folder, or its list of names would not match. remove_all
    // deletes a link and not what it points to, so every name is listed.
    for (const std::string& n : c.names) std::filesystem::remove_all(Path(n));
  }
  ::umask(mask);
}

TEST_P(SaveTarget, FifosAndDevicesAreWrittenInPlace) {
  ASSERT_EQ(0, ::mkfifo(Path("fifo").c_str(), 0600));
  // A reader has to be there before the save, since opening a FIFO for writing waits for one.
  // O_NONBLOCK lets this open return without a writer.
  int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, reader);
  ASSERT_TRUE(Save(Path("fifo")));  // smaller than the pipe: never blocks
  // One byte more than expected, so that surplus output is read too and breaks the comparison.
  std::string got(Content().size() + 1, '\0');
  ssize_t n = ::read(reader, &got[0], got.size());
  ::close(reader);
  EXPECT_EQ(Content(), got.substr(0, n > 0 ? static_cast<size_t>(n) : 0));
  EXPECT_TRUE(S_ISFIFO(LStat(Path("fifo")).st_mode));

  // A link of /proc that names a pipe, not a path.
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  EXPECT_TRUE(Save("/proc/self/fd/" + std::to_string(ends[1])));
  ::close(ends[1]);
  got.assign(Content().size() + 1, '\0');
  // The test's write end is closed by now, so an empty pipe would give 0 here and not hang.
  n = ::read(ends[0], &got[0], got.size());
  ::close(ends[0]);
  EXPECT_EQ(Content(), got.substr(0, n > 0 ? static_cast<size_t>(n) : 0));

  // Character devices as the null and full devices; a write error fails the save.
  if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  EXPECT_TRUE(Save(Path("null")));
  // The full device opens normally and refuses the bytes with ENOSPC, so the error has to travel
  // from the write to the result.
  EXPECT_FALSE(Save(Path("full")));
  for (const char* name : {"null", "full"}) {
    struct stat st = LStat(Path(name));
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
  }
  ExpectOnly(m_kDir, {"fifo", "null", "full"});
}

TEST_P(SaveTarget, FailuresLeaveTheOldFile) {
  // A directory.
  ::mkdir(Path("dir").c_str(), 0755);
  LogCaptureStart();
  EXPECT_FALSE(Save(Path("dir")));
  auto lines = LogCaptureStop();
  EXPECT_TRUE(S_ISDIR(LStat(Path("dir")).st_mode));
  ExpectOnly(Path("dir"), {});
  if (std::string(GetParam().name) == "Program") {
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos,
              lines.back().m_kText.find("open fail errno = 21 reason = Is a directory \n"));
  }

  // A read-only folder: nothing new can be made there, a writable file in it is
  // written in place.
  ::mkdir(Path("ro").c_str(), 0755);
  WriteText(Path("ro/file"), "old");
  ::chmod(Path("ro/file").c_str(), 0666);
  ::chmod(Path("ro").c_str(), 0555);
  // Run in a child because root ignores the mode bits of the folder.
  EXPECT_FALSE(RunUnprivileged([&] { return Save(Path("ro/new")); }));
  EXPECT_TRUE(RunUnprivileged([&] { return Save(Path("ro/file")); }));
  // IDs in a saved program are object addresses, and a forked child has its objects at the same
  // ones, so the parent's Content() matches what the child wrote.
  EXPECT_EQ(Content(), ReadText(Path("ro/file")));
  ExpectOnly(Path("ro"), {"file"});
  ::chmod(Path("ro").c_str(), 0755);

  // A full file system.
  m_kMount = Path("small");
  ::mkdir(m_kMount.c_str(), 0755);
  if (::mount("tmpfs", m_kMount.c_str(), "tmpfs", 0, "size=64k") != 0) {
    // Without this TearDown would try to unmount a folder that was never mounted.
    m_kMount.clear();
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  }
  std::string target = m_kMount + "/target";
  WriteText(target, "old");
  m_kProgram = MakeProgram(256 * 1024, 2000);  // far larger than the file system
  EXPECT_FALSE(Save(target));
  EXPECT_EQ("old", ReadText(target));
  ExpectOnly(m_kMount, {"target"});
}

// Targets written in place (several names, a read-only folder) get room for
// the new bytes before any old one is overwritten.
TEST_P(SaveTarget, InPlaceTargetsOnAFullFileSystemKeepTheOldFile) {
  m_kMount = Path("small");
  ::mkdir(m_kMount.c_str(), 0755);
  if (::mount("tmpfs", m_kMount.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    m_kMount.clear();
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  }
  // With 4 KiB pages each file of 20000 bytes takes 5 of the 16 pages. The two files, one of them
  // with two names, use 10 and leave about 24 KiB.
  const std::string old(20000, 'o');
  const std::string one = m_kMount + "/one", two = m_kMount + "/two", ro = m_kMount + "/ro";
  WriteText(one, old);
  ASSERT_EQ(0, ::link(one.c_str(), two.c_str()));
  ::mkdir(ro.c_str(), 0755);
  WriteText(ro + "/file", old);
  ::chmod((ro + "/file").c_str(), 0666);
  ::chmod(ro.c_str(), 0555);

  m_kProgram = MakeProgram(256 * 1024, 2000);  // larger than the room left
  EXPECT_FALSE(Save(one));
  EXPECT_EQ(old, ReadText(two));
  EXPECT_FALSE(RunUnprivileged([&] { return Save(ro + "/file"); }));
  EXPECT_EQ(old, ReadText(ro + "/file"));

  m_kProgram = MakeProgram(1024, 3);  // fits
  EXPECT_TRUE(Save(one));
  // Where the new content is shorter than the 20000 old bytes, equality also requires the old tail
  // to be cut off.
  EXPECT_EQ(Content(), ReadText(two));
  EXPECT_TRUE(RunUnprivileged([&] { return Save(ro + "/file"); }));
  EXPECT_EQ(Content(), ReadText(ro + "/file"));
  EXPECT_EQ(LStat(one).st_ino, LStat(two).st_ino);
  ExpectOnly(m_kMount, {"one", "two", "ro"});
  ExpectOnly(ro, {"file"});
  ::chmod(ro.c_str(), 0755);
}

// The last argument names each instance after its saver, as in
// Kinds/SaveTarget.FailuresLeaveTheOldFile/Program. GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Kinds, SaveTarget, ::testing::ValuesIn(kSavers),
                         [](const ::testing::TestParamInfo<CSaver>& info) { return info.param.name; });

}  // namespace
