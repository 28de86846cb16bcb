#include "game/hotupdate/Downloader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/web/HttpStream.h"
#include "game/shell/GameLogger.h"

namespace fs = std::filesystem;

namespace {

std::string StatusName(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "PartialContent";
    case 301: return "MovedPermanently";
    case 302: return "Found";
    case 304: return "NotModified";
    case 400: return "BadRequest";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 416: return "RequestedRangeNotSatisfiable";
    case 500: return "InternalServerError";
    case 502: return "BadGateway";
    case 503: return "ServiceUnavailable";
    default: return std::to_string(status);
  }
}

std::string ReadValidator(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string v;
  std::getline(in, v);
  // Only a value a server could have sent goes back into a header.
  for (char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
  return v;
}

}  // namespace

Downloader::Downloader() = default;
Downloader::~Downloader() { Dispose(); }

void Downloader::Start(const HotUpdater::PackInfo& packInfo) {
  m_buff.assign(4096, 0);
  m_state = DownloadState::Ready;
  m_packInfo = packInfo;
  m_path = HotUpdater::TempPathOf(packInfo);
  GameLogger::LogGreen("Downloader Start, savePath: " + m_path);

  m_fs = std::fopen(m_path.c_str(), "ab");
  if (!m_fs) {
    GameLogger::LogError("Downloader: cannot open " + m_path + " for writing");
    m_state = DownloadState::DataProcessingError;
    return;
  }
  std::error_code ec;
  int64_t length = static_cast<int64_t>(fs::file_size(m_path, ec));
  if (ec) length = 0;
  m_curDownloadSize = length;

  if (length == packInfo.size) {
    // Complete from an earlier run: the MD5 check decides whether it is good.
    ReleaseStreams();
    m_buff.clear();
    m_state = DownloadState::End;
    return;
  }
  int64_t rangeStart = 0;
  if (length > packInfo.size) {
    m_curDownloadSize = 0;
    length = 0;
    if (!RestartFile()) return;
  } else if (length > 0) {
    GameLogger::LogGreen("检测到上次文件下载未结束，断点续传，上次已下载大小: " + std::to_string(length));
    rangeStart = length;
  }
  // What is still to come must fit, or the download would fail half-way with the disk full.
  const fs::space_info space = fs::space(fs::path(m_path).parent_path(), ec);
  if (!ec && space.available < static_cast<uintmax_t>(packInfo.size - length)) {
    GameLogger::LogError("Downloader: not enough storage for " + packInfo.url + ": " +
                         std::to_string(packInfo.size - length) + " bytes needed, " +
                         std::to_string(space.available) + " free");
    Fail(DownloadState::NoSpace);
    if (length == 0) fs::remove(m_path, ec);  // opened just now: nothing to keep
    return;
  }
  std::setvbuf(m_fs, nullptr, _IOFBF, 64 * 1024);
  m_ns = std::make_unique<engine::HttpStream>();
  // The request and the wait for its headers run on the download thread, so the panel keeps
  // drawing while the server answers; the state stays Ready until then.
  m_thread = std::thread([this, rangeStart] { Run(rangeStart); });
}

void Downloader::Run(int64_t rangeStart) {
  const std::string validatorPath = ValidatorPathOf(m_path);
  const std::string ifRange = rangeStart > 0 ? ReadValidator(validatorPath) : std::string();
  const bool opened = m_ns->Open(m_packInfo.url, rangeStart, kTimeoutMs, ifRange);
  {
    std::lock_guard<std::mutex> lock(m_openMutex);
    m_opened = true;
    if (m_stopThread) {
      Fail(DownloadState::DataProcessingError);  // disposed while connecting
      return;
    }
  }
  if (!opened) {
    GameLogger::LogError("Downloader: request for " + m_packInfo.url + " failed: " + m_ns->Error());
    Fail(DownloadState::ConnectionError);
    return;
  }
  const int status = m_ns->Status();
  GameLogger::Log("response.StatusCode: " + StatusName(status));
  if (status < 200 || status >= 300) {
    GameLogger::LogError("Downloader: " + m_packInfo.url + " answered HTTP " + std::to_string(status));
    if (status == 416) {
      // The server's file is shorter than ours: the partial file is useless, start clean next time.
      DropPartial();
    }
    Fail(DownloadState::ConnectionError);
    return;
  }
  if (status != 206) {
    // The whole file comes (no range support, or the file changed): start from zero, and keep
    // this response's validator for a later resume.
    m_curDownloadSize = 0;
    if (!RestartFile()) return;
    const std::string& validator = !m_ns->ETag().empty() ? m_ns->ETag() : m_ns->LastModified();
    std::error_code ec;
    if (validator.empty()) {
      fs::remove(validatorPath, ec);
    } else {
      std::ofstream(validatorPath, std::ios::binary | std::ios::trunc) << validator;
    }
  }

  m_state = DownloadState::Ing;
  while (!m_stopThread) {
    long n = m_ns->Read(m_buff.data(), m_buff.size(), kIdleTimeoutMs);
    if (n < 0) {
      GameLogger::LogError("Downloader: receiving " + m_packInfo.url + " failed: " + m_ns->Error());
      Fail(DownloadState::DataProcessingError);
      return;
    }
    if (n == 0) {
      // The file is closed before End becomes visible, so the check never meets an open file.
      errno = 0;
      bool closed = std::fclose(m_fs) == 0;
      const int closeError = errno;
      m_fs = nullptr;
      if (!closed) return FailWrite(closeError);
      const int64_t length = m_ns->ContentLength();
      if (m_curDownloadSize.load() != m_packInfo.size || (length >= 0 && m_ns->BodyBytes() != length)) {
        // A connection cut inside the headers or the body: what arrived stays for the resume.
        GameLogger::LogError("Downloader: " + m_packInfo.url + " ended after " + std::to_string(m_ns->BodyBytes()) +
                             " body bytes (Content-Length " + std::to_string(length) + "), the file holds " +
                             std::to_string(m_curDownloadSize.load()) + " of " + std::to_string(m_packInfo.size));
        m_state = DownloadState::DataProcessingError;
        return;
      }
      m_state = DownloadState::End;
      return;
    }
    errno = 0;
    if (std::fwrite(m_buff.data(), 1, size_t(n), m_fs) != size_t(n)) return FailWrite(errno);
    int64_t now = m_curDownloadSize.fetch_add(n) + n;
    if (now > m_packInfo.size) {
      // More bytes than the list promises: a wrong or endless body must not fill the disk.
      GameLogger::LogError("Downloader: " + m_packInfo.url + " is longer than its listed size " +
                           std::to_string(m_packInfo.size));
      DropPartial();
      m_state = DownloadState::DataProcessingError;
      return;
    }
  }
  Fail(DownloadState::DataProcessingError);  // stopped by Dispose
}

void Downloader::ReleaseStreams() {
  if (m_fs) std::fclose(m_fs);
  m_fs = nullptr;
}

bool Downloader::RestartFile() {
  if (m_fs) std::fclose(m_fs);
  std::error_code ec;
  fs::remove(m_path, ec);
  m_fs = std::fopen(m_path.c_str(), "wb");
  if (!m_fs) {
    GameLogger::LogError("Downloader: cannot recreate " + m_path);
    Fail(DownloadState::DataProcessingError);
    return false;
  }
  std::setvbuf(m_fs, nullptr, _IOFBF, 64 * 1024);
  return true;
}

void Downloader::DropPartial() {
  ReleaseStreams();
  std::error_code ec;
  fs::remove(m_path, ec);
  fs::remove(ValidatorPathOf(m_path), ec);
  m_curDownloadSize = 0;
}

void Downloader::FailWrite(int error) {
  GameLogger::LogError("Downloader: writing " + m_path + " failed: " + std::strerror(error));
  ReleaseStreams();
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
    DropPartial();
    m_state = DownloadState::NoSpace;
    return;
  }
  m_state = DownloadState::DataProcessingError;
}

void Downloader::Fail(DownloadState s) {
  ReleaseStreams();
  m_state = s;
}

void Downloader::Dispose() {
  {
    std::lock_guard<std::mutex> lock(m_openMutex);
    m_stopThread = true;
    // A blocked read fails at once and ends the thread.  While the request is still being set
    // up the thread sees the stop flag as soon as it is (within the header time-out).
    if (m_ns && m_opened) m_ns->Abort();
  }
  if (m_thread.joinable()) m_thread.join();
  ReleaseStreams();
  m_ns.reset();
  m_buff.clear();
  m_buff.shrink_to_fit();
}
