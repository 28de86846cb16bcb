#pragma once
// Downloads one update pack into its temporary file on a thread of its own, resuming a file left
// by an interrupted run with a range request (If-Range with the validator the first response
// carried, so a changed file comes whole).  A body that ends short of the listed size or of its
// Content-Length is a failure that leaves the partial file for the next resume.  The main
// thread reads `state` and `curDownloadSize` once per frame; they and the stop flag are the only
// shared values.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/hotupdate/HotUpdater.h"

namespace engine {
class HttpStream;
}

class Downloader {
 public:
  // NoSpace: the storage cannot hold the pack (checked before the request, and on a failed write).
  enum class DownloadState { Ready = 0, Ing = 1, ConnectionError = 2, DataProcessingError = 3, End = 4, NoSpace = 5 };

  // Time limit for the response headers, and for a body that stops flowing.
  static constexpr long kTimeoutMs = 5000;
  static constexpr long kIdleTimeoutMs = 30000;

  Downloader();
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  void Start(const HotUpdater::PackInfo& packInfo);
  void Dispose();

  DownloadState state() const { return m_state.load(); }
  // The file holding the validator (ETag or Last-Modified) of a partial pack file.
  static std::string ValidatorPathOf(const std::string& tempPath) { return tempPath + ".validator"; }
  // Bytes now in the temporary file.
  int64_t curDownloadSize() const { return m_curDownloadSize.load(); }

 private:
  void Run(int64_t rangeStart);
  void ReleaseStreams();
  void Fail(DownloadState s);
  // A failed write: NoSpace (the partial file removed, so it does not keep the storage full)
  // when the storage or the file size limit is exhausted, else DataProcessingError.
  void FailWrite(int error);
  bool RestartFile();
  // Closes and removes the partial file and its validator (nothing of it is worth resuming).
  void DropPartial();

  std::FILE* m_fs = nullptr;
  std::unique_ptr<engine::HttpStream> m_ns;
  int32_t m_readSize = 0;
  std::vector<char> m_buff;
  HotUpdater::PackInfo m_packInfo;
  std::string m_path;
  std::atomic<DownloadState> m_state{DownloadState::Ready};
  std::atomic<int64_t> m_curDownloadSize{0};
  std::atomic<bool> m_stopThread{false};
  std::thread m_thread;
  // The stream may only be aborted once its request is set up (Open has returned); the flag and
  // the stop request change under this lock so that one of the two sides always sees the other.
  std::mutex m_openMutex;
  bool m_opened = false;
};
