/*
 * Checks the binary save format of program graphs through round trips, hand-written bodies and
 * damaged input. SaveBody turns a real graph into its bytes without the version header, and
 * LoadExact feeds such bytes back to a CStream. CBody writes records field by field, which allows
 * graphs that are cyclic, mistyped or cut short. Objects are saved under their addresses as IDs
 * and linked again on load, so bytes from two graphs compare equal only after the IDs are masked
 * or translated. Log messages are read between LogCaptureStart and LogCaptureStop, and tests look
 * at the last line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Bool.h"
#include "DummyCommand.h"
#include "FileWriter.h"
#include "JsonLog.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"
#include "StreamTestUtil.h"
#include "vorn/QVCore.h"

using namespace QV;
using vorn_test::SaveBody;

namespace {

// The process ID keeps test processes that run side by side from using each other's files.
std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "vorn_stream_" + std::to_string(getpid()) + "_" + name;
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copied with memcpy because IDs follow strings of varying length and are often not aligned. The
// caller must leave 8 bytes from offset to the end.
int64_t IdAt(const std::vector<char>& b, size_t offset) {
  int64_t v;
  std::memcpy(&v, b.data() + offset, 8);
  return v;
}

// Loads a copy of exactly `size` bytes, so that any read past the end is caught by ASan.
int LoadExact(CStream& stream, const char* data, size_t size) {
  std::vector<char> copy(data, data + size);
  // An empty body goes in as a null pointer with size 0.
  return stream.Load(size ? copy.data() : nullptr, static_cast<int>(size), 0);
}

// Builder of hand-made bodies.
struct CBody {
  std::vector<char> bytes;
  // Numbers are appended as they lie in memory, so in the byte order of the host and without
  // padding.
  CBody& I32(int32_t v) { return Raw(&v, 4); }
  CBody& I64(int64_t v) { return Raw(&v, 8); }
  CBody& U8(uint8_t v) { return Raw(&v, 1); }
  // A 32-bit length and then the characters, with no NUL: "main" takes 4 + 4 = 8 bytes.
  CBody& Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  CBody& Raw(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    return *this;
  }
  // Writes the start that records have in common: class name, ID and an empty object name. For
  // CDummyCommand that is the whole record, 17 + 8 + 4 = 29 bytes. The marker of a top-level
  // object adds 4 + 6 = 10 in front.
  CBody& Record(const char* cls, int64_t id, bool top = false) {
    if (top) Str("QVRoot");
    return Str(cls).I64(id).Str("");
  }
  // Takes 41 bytes plus 8 for each child, without the marker. The children are written exactly as
  // given; a real save adds an empty slot at the end, so one attached command makes two slots. A
  // condition of 0 means there is none.
  CBody& Program(int64_t id, std::vector<int64_t> children, int64_t condition = 0, bool top = false) {
    Record("CProgram", id, top).I32(0xffff).I32(static_cast<int32_t>(children.size()));
    for (int64_t c : children) I64(c);
    return U8(0).I64(condition);
  }
};

// A command whose saved size disagrees with what it writes.
class CLiar : public CDummyCommand {
 public:
  explicit CLiar(long long delta) : m_llDelta(delta) {}
  int GetDiskUsed() const override {
    // The sum is made in 64 bits, since 29 + INT32_MAX would overflow an int.
    return DiskSize(static_cast<long long>(CDummyCommand::GetDiskUsed()) + m_llDelta);
  }
  long long m_llDelta;
};

// The graph used by the round-trip and robustness tests: two top-level
// programs sharing a child, a nested program with an update of the first
// program's condition.
struct CGraph {
  CPointer<CProgram> a, e, c;
  CPointer<CDummyCommand> d;
  // Has to be declared before u, because members are initialized in this order and u is built from
  // b.
  CPointer<CBool> b;
  CPointer<CUpdateBool> u;
  CGraph() : a(new CProgram(QV_PROGRAM_ANY)), e(new CProgram(QV_PROGRAM_EXECUTE)),
             c(new CProgram(QV_PROGRAM_INIT)), d(new CDummyCommand), b(new CBool(true)),
             u(new CUpdateBool(b, false)) {
    a->SetName("a");
    e->SetName("e");
    c->SetName("c");
    d->SetName("d");
    b->SetName("b");
    u->SetName("u");
    // The order of attaching matters: the round-trip test expects d in slot 0 of a and c in slot
    // 1.
    a->AttachCommand(d);
    a->AttachCommand(c);
    c->AttachCommand(u);
    a->SetBooleanCondition(b, true);
    e->AttachCommand(d);
  }
  std::vector<char> Save() { return SaveBody({a, e}); }
};

}  // namespace

TEST(Stream, WorkedExampleByteForByte) {
  CPointer<CProgram> program(new CProgram(QV_PROGRAM_ANY));
  program->SetName("main");
  CPointer<CDummyCommand> dummy(new CDummyCommand);
  program->AttachCommand(dummy);
  CStream stream;
  stream.Insert(program);
  std::string path = TempPath("worked.qv");
  ASSERT_EQ(1, stream.Save(path.c_str()));
  std::vector<char> b = ReadFile(path);
  // Header 17, marker 10, then the program with 12 for its class, 8 for the ID, 8 for the name, 4
  // + 4 + 16 for the slots and 1 + 8 for the condition. The command adds 29.
  ASSERT_EQ(117u, b.size());

  // Mask the three IDs, then compare every byte.
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(program.Get())), IdAt(b, 39));
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(dummy.Get())), IdAt(b, 63));
  // The first slot of the program holds the same ID as the command's own record, which is what
  // lets a load link the two.
  EXPECT_EQ(IdAt(b, 63), IdAt(b, 105));
  for (size_t off : {39, 63, 105}) std::memset(&b[off], 0, 8);
  CBody expected;
  // The 17 bytes are the 16 characters and the NUL of the literal. The second slot, with ID 0, is
  // the empty one that follows the attached command.
  expected.Raw("Vorn Version 0.9", 17)
      .Str("QVRoot").Str("CProgram").I64(0).Str("main")
      .I32(0xffff).I32(2).I64(0).I64(0).U8(0).I64(0)
      .Str("CDummyCommand").I64(0).Str("");
  EXPECT_EQ(expected.bytes, b);

  CStream loaded;
  ASSERT_EQ(1, loaded.Load(path.c_str()));
  EXPECT_EQ(9, loaded.GetVersion().GetCombined());
  ASSERT_EQ(1, loaded.GetObjectCount());
  CProgram* p = loaded.GetObjectAt(0)->As<CProgram>();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ("main", p->GetName());
  ASSERT_EQ(2, p->GetCommandCount());
  ASSERT_NE(nullptr, p->GetCommand(0).Get());
  // The link from a command back to its program is not in the file as a field of its own, so the
  // load has to set it.
  EXPECT_EQ(p, p->GetCommand(0)->GetAttachedProgram());
  EXPECT_EQ(nullptr, p->GetCommand(1).Get());
  std::remove(path.c_str());
}

TEST(Stream, SaveLoadSaveGivesTheSameBytes) {
  CGraph g;
  std::vector<char> first = g.Save();
  CStream loaded;
  ASSERT_EQ(1, loaded.Load(first.data(), static_cast<int>(first.size()), 0));
  ASSERT_EQ(2, loaded.GetObjectCount());
  CProgram* a = loaded.GetObjectAt(0)->As<CProgram>();
  CProgram* e = loaded.GetObjectAt(1)->As<CProgram>();
  ASSERT_TRUE(a && e);
  CCommand* d = a->GetCommand(0);
  CProgram* c = a->GetCommand(1).Get()->As<CProgram>();
  ASSERT_TRUE(d && c);
  CUpdateBool* u = c->GetCommand(0).Get()->As<CUpdateBool>();
  ASSERT_TRUE(u);
  CBool* b = a->GetCondition();

  // Shared child: written once, linked twice, count 2.
  EXPECT_EQ(d, e->GetCommand(0).Get());
  // One reference from each program. The stream adds none, since d is not a top-level object.
  EXPECT_EQ(2, d->GetReferences());
  EXPECT_EQ(b, u->GetTarget());
  EXPECT_TRUE(b->Get());
  // Held by a as its condition and by u as its target.
  EXPECT_EQ(2, b->GetReferences());
  EXPECT_EQ(1, a->GetReferences());  // held by the stream only
  std::vector<char> second = SaveBody({a, e});

  // Same bytes once each original ID is replaced by its loaded counterpart.
  std::vector<std::pair<CObject*, CObject*>> ids = {
      {g.a, a}, {g.e, e}, {g.c, c}, {g.d, d}, {g.b, b}, {g.u, u}};
  // Every offset is tried, because IDs can start at any byte.
  for (size_t off = 0; off + 8 <= first.size(); ++off)
    for (auto& id : ids)
      if (IdAt(first, off) == reinterpret_cast<intptr_t>(id.first)) {
        // Both graphs are alive here, so no loaded address equals an original one and an ID
        // already replaced is not replaced again.
        int64_t v = reinterpret_cast<intptr_t>(id.second);
        std::memcpy(&first[off], &v, 8);
      }
  EXPECT_EQ(first, second);
}

TEST(Stream, TopLevelObjectReachedEarlierKeepsItsPlace) {
  CPointer<CProgram> outer(new CProgram), inner(new CProgram);
  // inner is now both a child and a top-level object. The body must still hold it once, at its own
  // place in the list and with its marker.
  outer->AttachCommand(inner);
  std::vector<char> body = SaveBody({outer, inner});
  // outer marker+record, then inner with its marker: 10 + 57 + 10 + 41.
  EXPECT_EQ(size_t(10 + outer->GetDiskUsed() + 10 + inner->GetDiskUsed()), body.size());
  CStream loaded;
  ASSERT_EQ(1, loaded.Load(body.data(), static_cast<int>(body.size()), 0));
  ASSERT_EQ(2, loaded.GetObjectCount());
  CProgram* o = loaded.GetObjectAt(0)->As<CProgram>();
  EXPECT_EQ(loaded.GetObjectAt(1), o->GetCommand(0).Get());
  // Held by the stream as a top-level object and by outer as its child.
  EXPECT_EQ(2, loaded.GetObjectAt(1)->GetReferences());
}

TEST(Stream, EmptyStreamAndBufferSizing) {
  CStream empty;
  std::string path = TempPath("empty.qv");
  ASSERT_EQ(1, empty.Save(path.c_str()));
  // Just the header, with no record after it.
  EXPECT_EQ(17u, ReadFile(path).size());
  CStream loaded;
  EXPECT_EQ(1, loaded.Load(path.c_str()));
  EXPECT_EQ(0, loaded.GetObjectCount());
  std::remove(path.c_str());

  CGraph g;
  CStream stream;
  stream.Insert(g.a);
  stream.Insert(g.e);
  // A second insert of the same object and a null object are both refused with 0.
  EXPECT_EQ(0, stream.Insert(g.a));
  EXPECT_EQ(0, stream.Insert(nullptr));
  int size = stream.Size();
  std::vector<char> reference = g.Save();
  EXPECT_EQ(reference.size(), size_t(size));
  std::vector<char> buffer(size);
  LogCaptureStart();
  // The size must match exactly; one byte less is refused.
  EXPECT_EQ(0, stream.SaveToBuffer(buffer.data(), size - 1));
  auto lines = LogCaptureStop();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::string::npos,
            lines.back().m_kText.find("SaveToBuffer(), input size isn't correct: " +
                                      std::to_string(size - 1) + " (should be " + std::to_string(size) + ")"));
  EXPECT_EQ(1, stream.SaveToBuffer(buffer.data(), size));
  EXPECT_EQ(reference, buffer);
  EXPECT_EQ(1, stream.Remove(g.a));
  EXPECT_EQ(0, stream.Remove(g.a));
  EXPECT_EQ(1, stream.GetObjectCount());

  // An object deleted between Size() and SaveToBuffer is not written.
  CStream changing;
  // Kept as a raw pointer so that the stream has the only reference and Remove deletes the object.
  // It must not be used after that.
  CProgram* gone = new CProgram;
  gone->AttachCommand(new CDummyCommand);
  changing.Insert(gone);
  // The marker, a program with one child and the empty last slot (41 + 16), and the dummy command.
  EXPECT_EQ(10 + 57 + 29, changing.Size());
  changing.Remove(gone);
  // Nothing is left to write, so a size of 0 with a null buffer is right. The earlier 96 must not
  // be remembered.
  EXPECT_EQ(1, changing.SaveToBuffer(nullptr, 0));
}

TEST(Stream, VersionHeaders) {
  struct Case {
    std::string header;  // written followed by a NUL and an empty body
    bool loads;
    // Major times 100 plus minor, so 1.1 gives 101. A header that cannot be parsed counts as -1
    // and -1, which gives -101.
    int combined;
  } cases[] = {
      {"Vorn Version 0.9", true, 9},   {"Vorn Version 1.1", true, 101},
      {"Vorn Version 1.2", false, 102}, {"Vorn Version 0.0", false, 0},
      {"Vorn Version x.y", false, -101}, {"Vorn Versi0n 0.9", false, -101},
      {"Vorn Version 0.9x", false, -101},  // NUL not at byte 16
  };
  std::string path = TempPath("version.qv");
  for (const Case& c : cases) {
    std::vector<char> file(c.header.begin(), c.header.end());
    file.push_back('\0');
    WriteFile(path, file);
    CStream stream;
    LogCaptureStart();
    EXPECT_EQ(c.loads ? 1 : 0, stream.Load(path.c_str())) << c.header;
    auto lines = LogCaptureStop();
    if (!c.loads) {
      ASSERT_FALSE(lines.empty()) << c.header;
      EXPECT_NE(std::string::npos,
                lines.back().m_kText.find("CStream: Vorn loading failed due to invalid version (" +
                                          std::to_string(c.combined) + ")"))
          << lines.back().m_kText;
    }
  }
  EXPECT_TRUE(CVersion(1, 1).IsValid());
  EXPECT_FALSE(CVersion(1, 2).IsValid());
  EXPECT_LT(CVersion(0, 9), CVersion(1, 0));
  EXPECT_EQ(CVersion(-1, -1), CVersion(nullptr));

  // 16 bytes pass the size test and fail the header test; shorter files and
  // directories are refused without a message.
  WriteFile(path, std::vector<char>(16, 'V'));
  CStream stream;
  LogCaptureStart();
  EXPECT_EQ(0, stream.Load(path.c_str()));
  auto lines = LogCaptureStop();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::string::npos, lines.back().m_kText.find("invalid version (-101)"));
  WriteFile(path, std::vector<char>(15, 'V'));
  EXPECT_EQ(0, stream.Load(path.c_str()));
  EXPECT_EQ(0, stream.Load(::testing::TempDir().c_str()));
  EXPECT_EQ(0, stream.Load((path + ".missing").c_str()));
  std::remove(path.c_str());
}

TEST(Stream, SaveFailuresLeaveNothingBehind) {
  std::string path = TempPath("target.qv");
  WriteFile(path, {'o', 'l', 'd'});
  // A file with a second name is written in place: its sizes are checked
  // before, also where the fault comes after more than a buffer of bytes.
  std::vector<char> bytes(3 * CFileWriter::BUFFER_BYTES, 'b');
  std::string linked = TempPath("linked.qv"), other = TempPath("other.qv");
  WriteFile(linked, {'o', 'l', 'd'});
  ASSERT_EQ(0, ::link(linked.c_str(), other.c_str()));
  // Each liar claims 29 bytes plus delta: 25, 33 or more than an int can hold. With two of them
  // the first two totals are off by 8 bytes.
  for (long long delta : {-4LL, 4LL, static_cast<long long>(INT32_MAX)}) {
    CPointer<CProgram> p(new CProgram);
    CStaticData* block = new CStaticData;
    block->Record(bytes.data(), bytes.size());
    p->AttachCommand(block);
    p->AttachCommand(new CLiar(delta));
    p->AttachCommand(new CLiar(delta));
    CStream stream;
    stream.Insert(p);
    char* data = nullptr;
    int size = -1;
    EXPECT_EQ(0, stream.Save(data, size)) << delta;
    // A failed save leaves the pointer null, so the caller has nothing to free.
    EXPECT_EQ(nullptr, data);
    // A lie of a few bytes still adds up to a size; one past INT32_MAX does not.
    EXPECT_EQ(delta != INT32_MAX, stream.Size() > 0) << delta;
    EXPECT_EQ(0, stream.Save(path.c_str())) << delta;
    EXPECT_EQ((std::vector<char>{'o', 'l', 'd'}), ReadFile(path));
    EXPECT_EQ(0, stream.Save(linked.c_str())) << delta;
    // Read through the second name, which shares the file with the target and so shows whether its
    // bytes were touched.
    EXPECT_EQ((std::vector<char>{'o', 'l', 'd'}), ReadFile(other));
  }
  // Nothing but the targets is left in the folder by the failed saves.
  std::string dir = ::testing::TempDir();
  // The size test keeps a bare "/" from becoming an empty string.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Sixteen serials are more than the six file saves made by the loop above.
  for (unsigned serial = 0; serial < 16; ++serial)
    EXPECT_NE(0, ::access(CFileWriter::TempPath(dir, serial).c_str(), F_OK)) << serial;

  // Temporary names left by an earlier process of the same id are skipped.
  std::string stale = TempPath("stale.qv");
  // The first 50 names are taken, so the save has to go on to a free one and must not give up or
  // write over them.
  for (unsigned i = 0; i < 50; ++i) WriteFile(CFileWriter::TempPath(dir, i), {'x'});
  CStream stream;
  EXPECT_EQ(1, stream.Save(stale.c_str()));
  EXPECT_EQ(17u, ReadFile(stale).size());
  for (unsigned i = 0; i < 50; ++i) std::remove(CFileWriter::TempPath(dir, i).c_str());
  std::remove(stale.c_str());
  std::remove(linked.c_str());
  std::remove(other.c_str());

  LogCaptureStart();
  EXPECT_EQ(0, stream.Save("/nonexistent-dir/x.qv"));
  auto lines = LogCaptureStop();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::string::npos, lines.back().m_kText.find("open fail errno = 2 reason = "));
  std::remove(path.c_str());
}

TEST(Stream, HostileBodiesFailCleanly) {
  struct Case {
    const char* what;
    CBody body;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, CBody b) { cases.push_back({what, std::move(b)}); };
  // 2147483647 slots would need about 16 GiB of IDs, while 9 bytes follow. The count has to be
  // held against the data left.
  add("huge slot count", CBody().Record("CProgram", 1, true).I32(0xffff).I32(INT32_MAX).U8(0).I64(0));
  add("negative slot count", CBody().Record("CProgram", 1, true).I32(0xffff).I32(-1).U8(0).I64(0));
  add("negative name length", CBody().Str("QVRoot").Str("CDummyCommand").I64(1).I32(-5));
  add("name longer than data", CBody().Str("QVRoot").Str("CDummyCommand").I64(1).I32(1000).Str("x"));
  add("class name longer than data", CBody().I32(0x7ffffff0).Str("CProgram"));
  add("marker only", CBody().Str("QVRoot"));
  add("truncated ID", CBody().Str("CDummyCommand").I32(7));
  // Program 1 lists itself as its child, so running it would never end.
  add("self cycle", CBody().Program(1, {1}, 0, true));
  add("two-program cycle", CBody().Program(1, {2}, 0, true).Program(2, {1}));
  // The ID is found here but belongs to an object that is not a command, so finding a record is
  // not enough and its type counts too.
  add("child is a boolean", CBody().Program(1, {2}, 0, true).Record("CBool", 2).U8(1));
  add("condition is a program", CBody().Program(1, {}, 2, true).Program(2, {}));
  add("update target is a command",
      CBody().Record("CUpdateBool", 1, true).U8(1).I64(2).Record("CDummyCommand", 2));
  add("duplicate IDs", CBody().Record("CDummyCommand", 5, true).Record("CDummyCommand", 5, true));
  add("bare object class", CBody().Record("CObject", 1, true));
  add("abstract command class", CBody().Record("CCommand", 1, true));
  add("unknown class", CBody().Record("CNoSuchThing", 1, true));
  add("empty class name", CBody().Str("QVRoot").Str("").I64(1).Str(""));
  CBody deep;
  deep.Program(1, {2}, 0, true);
  // Programs 1 to 299, each holding the next, with the command 300 at the end. A chain of 199
  // programs still loads in the next test.
  for (int i = 2; i < 300; ++i) deep.Program(i, {i + 1});
  deep.Record("CDummyCommand", 300);
  add("nesting too deep", deep);
  // The same depth when the search first enters the chain in its middle: the
  // lowest ID sits halfway down, so the upper half meets an explored subtree.
  CBody midFirst;
  midFirst.Program(1000, {1001}, 0, true);
  // Program 1149 points to ID 1. The next link carries ID 1 in place of 1150 and points on to
  // 1151, so the chain is unbroken and its lowest ID lies halfway down.
  for (int i = 1; i < 300; ++i) midFirst.Program(i == 150 ? 1 : 1000 + i, {i + 1 == 150 ? 1 : 1001 + i});
  midFirst.Record("CDummyCommand", 1300);
  add("nesting too deep, explored from the middle", midFirst);

  for (const Case& c : cases) {
    CStream stream;
    EXPECT_EQ(0, LoadExact(stream, c.body.bytes.data(), c.body.bytes.size())) << c.what;
    // A failed load adds nothing, not even top-level records that were read before the fault.
    EXPECT_EQ(0, stream.GetObjectCount()) << c.what;
    // The stream stays usable.
    CBody good;
    good.Program(1, {2, 0}, 0, true).Record("CDummyCommand", 2);
    EXPECT_EQ(1, LoadExact(stream, good.bytes.data(), good.bytes.size())) << c.what;
    EXPECT_EQ(1, stream.GetObjectCount());
  }
}

TEST(Stream, UnreferencedRecordsAndModerateNesting) {
  // A record nothing holds is freed with the load (LeakSanitizer checks).
  CBody orphan;
  orphan.Program(1, {}, 0, true).Record("CDummyCommand", 2).Record("CBool", 3).U8(1);
  CStream stream;
  EXPECT_EQ(1, LoadExact(stream, orphan.bytes.data(), orphan.bytes.size()));
  EXPECT_EQ(1, stream.GetObjectCount());

  // Unresolved IDs are holes; real nesting depths load.
  CBody nested;
  // ID 9999 has no record. It becomes a null slot and does not fail the load, unlike an ID whose
  // object has the wrong type.
  nested.Program(1, {2, 9999}, 0, true);
  for (int i = 2; i < 200; ++i) nested.Program(i, {i + 1});
  nested.Record("CDummyCommand", 200);
  ASSERT_EQ(1, LoadExact(stream, nested.bytes.data(), nested.bytes.size()));
  CProgram* root = stream.GetObjectAt(0)->As<CProgram>();
  EXPECT_EQ(nullptr, root->GetCommand(1).Get());
  // The run has to step over the null slot and go down the whole chain.
  EXPECT_EQ(QV_STATUS_OK, root->Run());
}

TEST(Stream, TruncationsAndCorruptionsNeverReadPastTheData) {
  CGraph g;
  std::vector<char> body = g.Save();
  // Marker and record of the first object. Any cut inside it must fail, while a later cut may fall
  // between two records and load with children missing.
  const size_t firstRecord = 10 + g.a->GetDiskUsed();
  for (size_t len = 0; len < body.size(); ++len) {
    CStream stream;
    int ok = LoadExact(stream, body.data(), len);
    if (len > 0 && len < firstRecord) {
      EXPECT_EQ(0, ok) << len;
    }
    for (int k = 0; ok && k < stream.GetObjectCount(); ++k)
      if (CCommand* cmd = stream.GetObjectAt(k)->As<CCommand>()) cmd->Run();
  }
  // The ends of the signed and unsigned byte ranges. In the top byte of a length or count, 0x7f
  // gives a huge value and 0x80 a negative one.
  const uint8_t values[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
  for (size_t i = 0; i < body.size(); ++i) {
    for (uint8_t v : values) {
      std::vector<char> bad = body;
      bad[i] = static_cast<char>(v);
      CStream stream;
      // A changed byte may be refused or accepted, for example inside a name. Only what loads is
      // examined further.
      if (!LoadExact(stream, bad.data(), bad.size())) continue;
      // Whatever loaded is a sound graph: it runs, dumps and saves.
      for (int k = 0; k < stream.GetObjectCount(); ++k) {
        CObject* o = stream.GetObjectAt(k);
        if (CCommand* cmd = o->As<CCommand>()) cmd->Run();
        CJsonLog log;
        o->DumpLog(log);
      }
      char* data = nullptr;
      int size = 0;
      // After a successful save the array belongs to the caller, who frees it with delete[].
      if (stream.Save(data, size)) delete[] data;
    }
  }
}

// Programs 1..levels, each holding the next one twice: one run of program 1
// visits 2^levels - 1 programs.
CBody Doubling(int levels) {
  CBody body;
  // Only program 1 gets a marker, so the others are reached through it alone. The same child ID is
  // written in both slots.
  for (int i = 1; i < levels; ++i) body.Program(i, {i + 1, i + 1}, 0, i == 1);
  return body.Program(levels, {});
}

TEST(Stream, SharedChildrenExpandingPastTheBoundAreRefused) {
  // The bound lies between 2^24 - 1 = 16777215 visits, which load, and 2^25 - 1 = 33554431, which
  // do not. With 40 levels the body is only 39 * 57 + 41 + 10 = 2274 bytes but stands for about
  // 10^12 visits, so they cannot be counted by walking them one by one.
  struct Case {
    int levels;
    bool loads;
  } cases[] = {{20, true}, {24, true}, {25, false}, {40, false}};
  for (const Case& c : cases) {
    CBody body = Doubling(c.levels);
    CStream stream;
    LogCaptureStart();
    EXPECT_EQ(c.loads ? 1 : 0, LoadExact(stream, body.bytes.data(), body.bytes.size())) << c.levels;
    auto lines = LogCaptureStop();
    EXPECT_EQ(c.loads ? 1 : 0, stream.GetObjectCount()) << c.levels;
    if (c.loads) continue;
    ASSERT_FALSE(lines.empty()) << c.levels;
    // The offset equals the size of the body, which shows that the graph is judged after all its
    // records have been read.
    EXPECT_NE(std::string::npos, lines.back().m_kText.find("load failed at offset " +
                                                           std::to_string(body.bytes.size()) +
                                                           ": graph too large"))
        << lines.back().m_kText;
  }
  // The bound covers all top-level objects together: two graphs that each
  // fit do not fit side by side.
  CBody two = Doubling(24);
  // Repeats the 24 levels with IDs 101 to 124, apart from the first set. Together they make 2 *
  // 16777215 = 33554430 visits.
  for (int i = 1; i < 24; ++i) two.Program(100 + i, {101 + i, 101 + i}, 0, i == 1);
  two.Program(124, {});
  CStream stream;
  EXPECT_EQ(0, LoadExact(stream, two.bytes.data(), two.bytes.size()));
}

TEST(Stream, ManyTopLevelRecordsLoadAndEmptyFromTheFront) {
  constexpr int kCount = 200000;
  CBody body;
  // IDs must be distinct, and 0 would mean an empty slot, so they count up in steps of 16 from 16.
  for (int i = 0; i < kCount; ++i) body.Record("CDummyCommand", 16 * (i + 1), true);
  CStream stream;
  ASSERT_EQ(1, LoadExact(stream, body.bytes.data(), body.bytes.size()));
  ASSERT_EQ(kCount, stream.GetObjectCount());
  CObject* second = stream.GetObjectAt(1);
  int taken = 0;
  bool inOrder = true;
  // Index 0 is taken each time, so the next object has to move to the front, until an empty stream
  // gives null and ends the loop. If each take shifted all the rest, 200000 of them would move
  // about 2 * 10^10 entries.
  while (QVObject* object = QVStream_GetObjectOwnership(&stream, 0)) {
    if (taken == 1) inOrder = object == second;
    // The stream's reference has passed to the caller and no other is left, so the decrement below
    // deletes the object.
    EXPECT_EQ(1, object->GetReferences());
    object->DecrementReferences();
    ++taken;
  }
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(kCount, taken);
  EXPECT_EQ(0, stream.GetObjectCount());
}
