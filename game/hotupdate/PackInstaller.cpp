/*
 * Checks a downloaded pack against its MD5 on a worker thread, unpacks it into a staging folder
 * inside the update folder, then renames its files into place. Start launches the thread, which
 * publishes bytes, files and phase through Change; Cancel sets a flag that the reading and
 * unpacking loops poll. Before the first rename a journal records which targets already existed,
 * so Undo can roll back both a failed move in this run and a run that died half-way. The latter is
 * found by RecoverStaging, which must run before the new pack looks at the update folder.
 */
#include "game/hotupdate/PackInstaller.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "engine/assets/ZipExtract.h"
#include "engine/core/Settings.h"
#include "engine/crypto/Digest.h"
#include "engine/core/WholeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingPrefix = ".staging-";
constexpr const char* kJournal = "moves.txt";  // one line per file: "1 <path>" replaced, "0 <path>" added

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The entry name without "." and empty segments.
fs::path CleanRelative(const std::string& name) {
  fs::path out;
  for (const auto& part : fs::path(name))
    if (!part.empty() && part != ".") out /= part;
  return out;
}

// Failures arrive here only as text, so the system's own messages for a full disk, an oversized
// file and an exceeded quota are searched for in it.
bool IsNoSpace(const std::string& why) {
  return why.find(std::strerror(ENOSPC)) != std::string::npos || why.find(std::strerror(EFBIG)) != std::string::npos ||
         why.find(std::strerror(EDQUOT)) != std::string::npos;
}

// Puts the moves of one journal back: replaced files get their old content, added ones go.
void Undo(const fs::path& root, const fs::path& staging, const std::vector<std::pair<bool, fs::path>>& moves) {
  std::error_code ec;
  // Newest move first, the reverse of the order in which they were made.
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const auto& [replaced, rel] = *it;
    const fs::path target = root / rel;
    // A file still in "new" was never moved, so whatever stands at its target is not this pack's
    // and stays. With a.txt moved and b.txt not, both journalled as added, only a.txt is removed.
    const bool moved = !fs::exists(fs::symlink_status(staging / "new" / rel, ec));
    if (replaced) {
      // Whatever stands at the target now, the old content goes back over it.
      if (fs::exists(fs::symlink_status(staging / "old" / rel, ec))) fs::rename(staging / "old" / rel, target, ec);
    } else if (moved) {
      fs::remove(target, ec);
    }
  }
}

// Reads "1 ui/a.txt" as (true, "ui/a.txt"). Lines of another form are skipped, and an unreadable
// file gives an empty list.
std::vector<std::pair<bool, fs::path>> ReadJournal(const fs::path& file) {
  std::vector<std::pair<bool, fs::path>> moves;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && (line[0] == '0' || line[0] == '1') && line[1] == ' ')
      moves.emplace_back(line[0] == '1', fs::path(line.substr(2)));
  return moves;
}

}  // namespace

PackInstaller::Limits PackInstaller::LimitsFromSettings() {
  auto get = [](const char* key, std::int64_t fallback) {
    const std::string v = engine::Settings::Get(key);
    if (v.empty()) return fallback;
    try {
      size_t used = 0;
      long long n = std::stoll(v, &used);
      // The whole value must be a positive number: "10MB" stops after 2 of 4 characters and gives
      // the fallback, as does a number too large for stoll, which throws.
      if (used == v.size() && n > 0) return std::int64_t(n);
    } catch (...) {
    }
    return fallback;
  };
  const Limits defaults;
  return {get("update_max_pack_bytes", defaults.maxTotalBytes), get("update_max_entry_bytes", defaults.maxEntryBytes)};
}

bool PackInstaller::IsReservedName(const std::string& entryName) {
  const fs::path rel = CleanRelative(entryName);
  if (rel.empty()) return false;
  // Only the first segment counts, in any letter case: "./Version.TXT" is reserved,
  // "data/version.txt" is not.
  const std::string first = Lower(rel.begin()->string());
  return first == "version.txt" || first == "version.txt.part" || first.rfind(kStagingPrefix, 0) == 0;
}

// Staging sits inside the update folder so that installing is a rename on the same file system,
// not a copy.
std::string PackInstaller::StagingPathOf(const std::string& updateRoot, const std::string& md5) {
  return (fs::path(updateRoot) / (kStagingPrefix + md5)).string();
}

void PackInstaller::RecoverStaging(const std::string& updateRoot) {
  std::error_code ec;
  if (!fs::is_directory(updateRoot, ec)) return;
  // The folders are collected first, because deleting entries while iterating over their parent
  // may or may not disturb the iteration.
  std::vector<fs::path> stagings;
  for (const auto& e : fs::directory_iterator(updateRoot, ec))
    if (e.path().filename().string().rfind(kStagingPrefix, 0) == 0) stagings.push_back(e.path());
  for (const auto& staging : stagings) {
    if (fs::exists(staging / kJournal, ec)) Undo(updateRoot, staging, ReadJournal(staging / kJournal));
    fs::remove_all(staging, ec);
  }
  if (!stagings.empty()) engine::SyncFolder(updateRoot);
}

// Destroying a joinable std::thread ends the program, hence the join. It can wait for a whole
// round of moves, which Cancel does not interrupt.
PackInstaller::~PackInstaller() {
  Cancel();
  if (m_thread.joinable()) m_thread.join();
}

// Use an installer for one pack: the cancel flag is not reset here, and assigning over a thread
// that is still joinable ends the program.
void PackInstaller::Start(std::string packPath, std::string md5, std::string updateRoot, Limits limits) {
  m_packPath = std::move(packPath);
  m_md5 = std::move(md5);
  m_updateRoot = std::move(updateRoot);
  m_limits = limits;
  m_progress = {};
  m_thread = std::thread([this] {
    const Phase result = Run();
    // The final phase is set last, when m_error already has its text.
    Change([&](Progress& p) { p.phase = result; });
  });
}

void PackInstaller::Cancel() { m_cancel = true; }

PackInstaller::Phase PackInstaller::Run() {
  // A false result has two meanings: an empty m_error means the content was read but differs,
  // which the caller can answer with a new download; otherwise reading failed or was stopped.
  if (!Md5Matches()) return m_error.empty() ? Phase::Md5Mismatch : Phase::Failed;
  Change([](Progress& p) { p.md5Ok = true; });
  return Install();
}

bool PackInstaller::Md5Matches() {
  std::error_code ec;
  const std::int64_t size = std::int64_t(fs::file_size(m_packPath, ec));
  Change([&](Progress& p) { p.bytesTotal = size; });
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(m_packPath.c_str(), "rb"), &std::fclose);
  if (ec || !f) {
    m_error = "cannot read " + m_packPath;
    return false;
  }
  engine::Md5Stream md5;
  std::vector<char> buf(1 << 20);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
    if (m_cancel) {
      m_error = "stopped";
      return false;
    }
    md5.Update(buf.data(), n);
    Change([&](Progress& p) { p.bytesDone += std::int64_t(n); });
  }
  // fread returns 0 at the end and on an error alike; without this test a bad read would pass for
  // a wrong MD5.
  if (std::ferror(f.get())) {
    m_error = "cannot read " + m_packPath;
    return false;
  }
  return md5.FinishHex() == m_md5;
}

PackInstaller::Phase PackInstaller::Install() {
  const fs::path root(m_updateRoot);
  std::error_code ec;
  fs::create_directories(root, ec);
  RecoverStaging(m_updateRoot);

  engine::ZipExtractor zip;
  if (!zip.Open(m_packPath, &m_error)) return Phase::Failed;
  const int count = zip.EntryCount();
  std::int64_t total = 0;
  int files = 0;
  // Every entry is checked before anything is unpacked, so a refused pack leaves no files behind.
  for (int i = 0; i < count; ++i) {
    const std::string name = zip.EntryName(i);
    const std::int64_t size = zip.EntrySize(i);
    // A line break in a name would split its journal line in two.
    for (char c : name)
      if (static_cast<unsigned char>(c) < 0x20) {
        m_error = "the pack has an entry name with a control character";
        return Phase::Failed;
      }
    if (IsReservedName(name)) {
      m_error = "the pack has an entry named like the updater's own files: \"" + name + "\"";
      return Phase::Failed;
    }
    if (size < 0) {
      m_error = "the pack does not declare the size of \"" + name + "\"";
      return Phase::Failed;
    }
    if (size > m_limits.maxEntryBytes) {
      m_error = "the entry \"" + name + "\" unpacks to " + std::to_string(size) + " bytes, over the limit of " +
                std::to_string(m_limits.maxEntryBytes);
      return Phase::Failed;
    }
    total += size;
    // Tested after each addition: with a limit of 250, sizes 100, 100 and 60 fail at the third
    // entry, with 260.
    if (total > m_limits.maxTotalBytes) {
      m_error = "the pack unpacks to more than the limit of " + std::to_string(m_limits.maxTotalBytes) + " bytes";
      return Phase::Failed;
    }
    if (!name.empty() && name.back() != '/') ++files;
  }
  const fs::space_info space = fs::space(root, ec);
  // Replaced files are kept until the end, so the full unpacked size must fit beside them. If the
  // free space cannot be read, the test is skipped and a full disk shows up as a write error.
  if (!ec && space.available < static_cast<uintmax_t>(total)) {
    m_error = "not enough storage to unpack " + std::to_string(total) + " bytes (" + std::to_string(space.available) +
              " free)";
    return Phase::NoSpace;
  }
  Change([&](Progress& p) {
    p.phase = Phase::Extracting;
    p.bytesDone = 0;
    p.bytesTotal = total;
    p.filesTotal = files;
  });

  const fs::path staging = StagingPathOf(m_updateRoot, m_md5);
  const fs::path fresh = staging / "new";
  fs::remove_all(staging, ec);
  auto dropStaging = [&] { fs::remove_all(staging, ec); };
  fs::create_directories(fresh, ec);
  if (ec) {
    m_error = "cannot create " + fresh.string() + ": " + ec.message();
    return Phase::Failed;
  }
  for (int i = 0; i < count; ++i) {
    std::string why;
    bool ok = zip.Extract(i, fresh.string(), &why, [this](size_t n) {
      Change([&](Progress& p) { p.bytesDone += std::int64_t(n); });
      return !m_cancel.load();
    });
    if (!ok) {
      m_error = "extracting " + m_packPath + " failed: " + why;
      dropStaging();
      return IsNoSpace(why) ? Phase::NoSpace : Phase::Failed;
    }
    const std::string name = zip.EntryName(i);
    // Folder entries, ending in "/", are left out as in filesTotal, so the two counts meet.
    if (!name.empty() && name.back() != '/') Change([](Progress& p) { ++p.filesDone; });
  }
  zip.Close();
  // The last point where Cancel takes effect; the moves below run to their end or are undone.
  if (m_cancel) {
    m_error = "stopped";
    dropStaging();
    return Phase::Failed;
  }

  // The journal goes to the storage before the first move, so a crash half-way is put back by
  // the next run (RecoverStaging).
  std::vector<std::pair<bool, fs::path>> moves;
  std::string journal;
  std::error_code walk;
  for (auto it = fs::recursive_directory_iterator(fresh, walk); !walk && it != fs::recursive_directory_iterator();
       it.increment(walk)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path rel = fs::relative(it->path(), fresh, ec);
    // symlink_status does not follow links, so even a dangling link counts as existing and is
    // moved aside.
    const bool replaced = fs::exists(fs::symlink_status(root / rel, ec));
    moves.emplace_back(replaced, rel);
    journal += (replaced ? "1 " : "0 ") + rel.string() + "\n";
  }
  if (walk) {
    m_error = "cannot list " + fresh.string() + ": " + walk.message();
    dropStaging();
    return Phase::Failed;
  }
  if (!engine::WriteWholeFile((staging / kJournal).string(), journal, &m_error)) {
    dropStaging();
    return IsNoSpace(m_error) ? Phase::NoSpace : Phase::Failed;
  }
  std::set<fs::path> touched;
  for (size_t i = 0; i < moves.size(); ++i) {
    const auto& [replaced, rel] = moves[i];
    const fs::path target = root / rel;
    std::error_code mec;
    fs::create_directories(target.parent_path(), mec);
    // A rename would follow a linked parent folder to wherever it points, so that is refused.
    if (!mec && fs::is_symlink(fs::symlink_status(target.parent_path(), mec))) mec = std::make_error_code(std::errc::not_a_directory);
    if (!mec && replaced) {
      // A folder standing where a file should go is an error; it is not moved aside with its
      // contents.
      if (fs::is_directory(fs::symlink_status(target, mec))) mec = std::make_error_code(std::errc::is_a_directory);
      if (!mec) fs::create_directories((staging / "old" / rel).parent_path(), mec);
      // The old file is set aside before the new one arrives, so a failure between the two renames
      // can still be put back.
      if (!mec) fs::rename(target, staging / "old" / rel, mec);
    }
    if (!mec) fs::rename(fresh / rel, target, mec);
    if (mec) {
      m_error = "installing " + target.string() + " failed: " + mec.message();
      // The failing move is included, since its old file may already be set aside: a failure at
      // index 2 undoes the first three.
      Undo(root, staging, std::vector<std::pair<bool, fs::path>>(moves.begin(), moves.begin() + long(i) + 1));
      dropStaging();
      return Phase::Failed;
    }
    touched.insert(target.parent_path());
  }
  // The changed folders are synced, once each, before staging and the old copies in it are
  // deleted.
  for (const auto& dir : touched) engine::SyncFolder(dir.string());
  dropStaging();
  engine::SyncFolder(m_updateRoot);
  return Phase::Done;
}
