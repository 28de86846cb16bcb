// Checking and installing a downloaded pack: what is refused leaves the installed content
// byte-identical, an install cut short is put back, and a good pack lands whole.
#include <gtest/gtest.h>

#include <map>

#include "engine/crypto/Digest.h"
#include "game/hotupdate/PackInstaller.h"
#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

namespace {

// Every file under `root`, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Folders are left out, so two trees that differ just in empty folders compare equal. The map
  // sorts by path, which makes the comparison independent of the order in which the disk lists
  // files.
  std::map<std::string, std::string> files;
  // With the error code, a root that cannot be opened gives an empty map instead of an exception.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = ReadText(it->path());
  return files;
}

// A zip whose entries are stored uncompressed (so a test can damage an entry's bytes in place).
void WriteStoredZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The fatal assertions below need a function that returns void. They leave this function alone,
  // and the calling test goes on.
  int code = 0;
  // ZIP_TRUNCATE drops an archive already at this path; the cases of RefusedPacksChangeNothing
  // write theirs to one shared path.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, text] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it when the archive is closed,
    // so the text must live until zip_close.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(idx, 0);
    zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);  // copies the buffers before `entries` goes away
}

// Gives a test an installed tree of three files under `root` and a path for the archive. A test
// writes `pack` first, then calls Install, which blocks until the installer has finished.
class PackInstallerTest : public HotUpdateTest {
 protected:
  fs::path root, pack;
  void SetUp() override {
    HotUpdateTest::SetUp();
    root = data / "update";
    pack = data / "pack.zip";
    // What an earlier update installed.
    WriteText(root / "a.txt", "installed a");
    WriteText(root / "Lua" / "Main.lua", "installed main");
    WriteText(root / "version.txt", "1.0.0.1");
  }
  // Runs one install to its end and returns the last phase. An empty `md5` means the pack's own
  // digest, so the check passes unless a test hands in another one. The loop just polls
  // finished(): the caller does nothing to drive the work forward.
  PackInstaller::Phase Install(PackInstaller::Limits limits = {1 << 20, 1 << 20}, std::string md5 = {},
                               std::string* error = nullptr) {
    // The digest is taken from the file on disk and dereferenced at once, so `pack` has to be
    // written before Install is called.
    if (md5.empty()) md5 = *engine::Md5FileHex(pack.string());
    PackInstaller installer;
    installer.Start(pack.string(), md5, root.string(), limits);
    while (!installer.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (error) *error = installer.error();
    // Full progress is required of a finished install alone; a refused pack may stop with part of
    // its bytes counted.
    if (installer.phase() == PackInstaller::Phase::Done) {
      EXPECT_EQ(installer.bytesDone(), installer.bytesTotal());
    }
    return installer.phase();
  }
};

// Covers replacing a file, adding one in a new folder and keeping one the pack does not mention,
// and checks the progress counters against the pack's contents.
TEST_F(PackInstallerTest, GoodPackLandsWholeAndLeavesNoStaging) {
  // "Lua/" is a folder entry. The archive has four entries, but the file counters below expect 3.
  WriteZip(pack, {{"a.txt", "new a"}, {"Lua/", ""}, {"Lua/Main.lua", "new main"}, {"b/c.txt", "new c"}});
  PackInstaller installer;
  installer.Start(pack.string(), *engine::Md5FileHex(pack.string()), root.string(), {1 << 20, 1 << 20});
  while (!installer.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(installer.phase(), PackInstaller::Phase::Done) << installer.error();
  EXPECT_EQ(installer.filesDone(), 3);
  EXPECT_EQ(installer.filesTotal(), 3);
  // Unpacked sizes, not archive size: "new a" is 5 bytes, "new main" 8 and "new c" 5, which makes
  // 18.
  EXPECT_EQ(installer.bytesTotal(), 5 + 8 + 5);
  // The map is compared whole, so a stray file under `root` fails the test too. version.txt keeps
  // its earlier value, because installing a pack does not write the version.
  EXPECT_EQ(Snapshot(root), (std::map<std::string, std::string>{{"a.txt", "new a"},
                                                                 {"Lua/Main.lua", "new main"},
                                                                 {"b/c.txt", "new c"},
                                                                 {"version.txt", "1.0.0.1"}}));
}

// Each refused pack: the phase, and the installed content stays byte for byte.
TEST_F(PackInstallerTest, RefusedPacksChangeNothing) {
  // `make` writes the archive at the path it is given. `wrongMd5` makes the loop pass a fixed
  // digest instead of the pack's own.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    PackInstaller::Limits limits;
    bool wrongMd5;
    PackInstaller::Phase phase;
  };
  const PackInstaller::Limits roomy{1 << 20, 1 << 20};
  // Several packs start with a harmless a.txt, so an installer that copied entries as it met them
  // would change the installed file before reaching the bad one. In the bomb case 200,000 zero
  // bytes shrink to very little in the archive; they stay under the 1 MiB limit but pass the
  // 100,000 one, so the unpacked size has to be what counts.
  const std::vector<Case> cases = {
      {"wrong md5", [](const fs::path& p) { WriteZip(p, {{"a.txt", "evil"}}); }, roomy, true,
       PackInstaller::Phase::Md5Mismatch},
      {"writes the version file", [](const fs::path& p) { WriteZip(p, {{"a.txt", "x"}, {"version.txt", "abc"}}); },
       roomy, false, PackInstaller::Phase::Failed},
      {"writes the version file through ./",
       [](const fs::path& p) { WriteZip(p, {{"a.txt", "x"}, {"./VERSION.TXT", "abc"}}); }, roomy, false,
       PackInstaller::Phase::Failed},
      {"writes into a staging folder",
       [](const fs::path& p) { WriteZip(p, {{".staging-0123/new/a.txt", "x"}}); }, roomy, false,
       PackInstaller::Phase::Failed},
      {"one entry unpacks over the cap (a bomb)",
       [](const fs::path& p) { WriteZip(p, {{"a.txt", "x"}, {"zeros.bin", std::string(200000, '\0')}}); },
       {1 << 20, 100000}, false, PackInstaller::Phase::Failed},
      {"all entries together over the cap",
       [](const fs::path& p) {
         // Each file of 60,000 bytes fits under 100,000, but together they make 120,000, so the
         // refusal depends on the sum.
         WriteZip(p, {{"a.txt", std::string(60000, 'a')}, {"b.txt", std::string(60000, 'b')}});
       },
       {100000, 100000}, false, PackInstaller::Phase::Failed},
      {"a damaged entry after a good one",
       [](const fs::path& p) {
         // Stored entries keep the run of M readable in the archive, which is how the next lines
         // find the second entry's data.
         WriteStoredZip(p, {{"a.txt", "new a"}, {"Lua/Main.lua", "MMMMMMMMMMMMMMMM"}});
         std::string bytes = ReadText(p);
         // Changing the fourth M keeps the length, so the headers still agree with the data and
         // the checksum is the one thing that fails.
         bytes[bytes.find("MMMMMMMMMMMMMMMM") + 3] = 'X';  // the stored CRC no longer matches
         WriteText(p, bytes);
       },
       roomy, false, PackInstaller::Phase::Failed},
      {"an entry holding more than it declares",
       [](const fs::path& p) {
         WriteStoredZip(p, {{"a.txt", "new a"}, {"Lua/Main.lua", "MMMMMMMMMMMMMMMM"}});
         std::string bytes = ReadText(p);
         // Both headers of the second entry claim 8 bytes instead of 16.
         const std::string sixteen("\x10\0\0\0", 4), eight("\x08\0\0\0", 4);
         // The first local header sits at offset 0, so searching from 4 finds the second entry's.
         // Searching the central directory from the end finds its last record, which is the second
         // entry again.
         const size_t local = bytes.find("PK\x03\x04", 4), central = bytes.rfind("PK\x01\x02");
         // In the zip format the unpacked size lies 22 bytes into a local header and 24 into a
         // central record, as four little-endian bytes. Checking for 16 first proves the offsets
         // before anything is overwritten.
         ASSERT_EQ(bytes.compare(local + 22, 4, sixteen), 0);
         ASSERT_EQ(bytes.compare(central + 24, 4, sixteen), 0);
         // Four bytes replace four, so the other offsets in the archive stay valid. The packed
         // size still says 16, which leaves an entry with more data than the 8 bytes it declares.
         bytes.replace(local + 22, 4, eight);
         bytes.replace(central + 24, 4, eight);
         WriteText(p, bytes);
       },
       roomy, false, PackInstaller::Phase::Failed},
      {"a file where a folder is installed",
       [](const fs::path& p) { WriteZip(p, {{"a.txt", "new a"}, {"Lua", "a file now"}}); }, roomy, false,
       PackInstaller::Phase::Failed},
      {"not a zip", [](const fs::path& p) { WriteText(p, "PK but not really"); }, roomy, false,
       PackInstaller::Phase::Failed},
  };
  // Taken once: a case that passes leaves this content in place for the next. After one that
  // changes it, later cases fail as well.
  const auto before = Snapshot(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(pack);
    std::string error;
    // The message is streamed after Install has returned, so `error` is already filled in when it
    // is printed.
    EXPECT_EQ(Install(c.limits, c.wrongMd5 ? std::string(32, '0') : std::string(), &error), c.phase) << error;
    // A digest mismatch has its own phase and needs no text; the general Failed phase must say
    // why.
    if (c.phase == PackInstaller::Phase::Failed) {
      EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Snapshot(root), before);
  }
}

// Builds the half-done state by hand, without running an installer, then checks that recovery
// returns to the content from before the install.
TEST_F(PackInstallerTest, AnInstallCutShortIsPutBackByTheNextRun) {
  // As a crash in the middle of the move leaves it: a.txt replaced, n.txt added, Lua/Main.lua
  // not moved yet.
  const fs::path staging = PackInstaller::StagingPathOf(root.string(), std::string(32, 'a'));
  // Each line is a flag and a path. 1 marks a file that was installed before and 0 one that is
  // new, so undoing means restoring a.txt from old/ and deleting n.txt. Lua/Main.lua is flagged 1
  // but has no copy in old/, so the installed file must be left as it is.
  WriteText(staging / "moves.txt", "1 a.txt\n0 n.txt\n1 Lua/Main.lua\n");
  WriteText(staging / "old" / "a.txt", "installed a");
  WriteText(root / "a.txt", "new a");
  WriteText(root / "n.txt", "new n");
  WriteText(staging / "new" / "Lua" / "Main.lua", "new main");
  // A second staging folder with no moves.txt: there is nothing to undo, and x.txt must not end up
  // among the installed files.
  WriteText(fs::path(PackInstaller::StagingPathOf(root.string(), std::string(32, 'b'))) / "new" / "x.txt", "never moved");

  // Recovery is given the root and no digest, so it has to find both staging folders by itself.
  PackInstaller::RecoverStaging(root.string());
  EXPECT_EQ(Snapshot(root), (std::map<std::string, std::string>{
                                {"a.txt", "installed a"}, {"Lua/Main.lua", "installed main"}, {"version.txt", "1.0.0.1"}}));
}

TEST_F(PackInstallerTest, ReservedNames) {
  // The match ignores case and a leading "./", and also covers the .part name and whatever lies
  // below a folder starting with ".staging-".
  for (const char* name : {"version.txt", "./version.txt", "Version.TXT", "version.txt.part", ".staging-x/a"})
    EXPECT_TRUE(PackInstaller::IsReservedName(name)) << name;
  // The version file is reserved at the top of the tree only: a/version.txt is an ordinary name,
  // and so is a folder called staging without the dot.
  for (const char* name : {"a/version.txt", "versions.txt", "Lua/Main.lua", "staging/a"})
    EXPECT_FALSE(PackInstaller::IsReservedName(name)) << name;
}

}  // namespace
