#include "engine/web/WebClient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/web/CurlGlobal.h"

namespace engine {
namespace {

using webdetail::Transfer;

struct Job {
  WebRequest request;
  WebClient::Completion done;
};

struct Finished {
  WebResponse response;
  WebClient::Completion done;
};

// The worker owns a curl multi handle; the main thread only touches the two queues.
class Worker {
 public:
  Worker() {
    webdetail::EnsureCurl();
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { Run(); });
  }

  ~Worker() { Stop(0); }

  // `wake` false defers the wake-up to a later Wake() (requests sent from completions are
  // handed over in one go at the end of the delivery round).
  void Submit(Job job, bool wake) {
    {
      std::lock_guard lock(m_mu);
      m_jobs.push_back(std::move(job));
      ++m_inFlight;
    }
    if (wake) Wake();
  }

  // Only a worker that is (about to be) asleep in poll needs the wake-up syscall; a busy one
  // picks new jobs up on its next round.
  void Wake() {
    if (m_polling.load()) curl_multi_wakeup(m_multi);
  }

  // Moves finished requests out; the caller runs them without holding the lock.
  std::vector<Finished> TakeFinished() {
    std::vector<Finished> out;
    if (m_finishedCount.load() == 0) return out;  // the common frame: nothing to lock for
    std::lock_guard lock(m_mu);
    out.swap(m_finished);
    m_finishedCount = 0;
    m_inFlight -= out.size();
    return out;
  }

  bool WaitFinished(long timeoutMs) {
    std::unique_lock lock(m_mu);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_finished.empty(); });
  }

  std::size_t InFlight() {
    std::lock_guard lock(m_mu);
    return m_inFlight;
  }

  // Waits up to `graceMs` until every submitted request has finished.
  void Drain(long graceMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    std::unique_lock lock(m_mu);
    m_cv.wait_until(lock, until, [&] { return m_inFlight == m_finished.size(); });
  }

  void Stop(long graceMs) {
    if (!m_thread.joinable()) return;
    if (graceMs > 0) Drain(graceMs);
    m_stop = true;
    curl_multi_wakeup(m_multi);
    m_thread.join();
    for (auto& [easy, t] : m_running) curl_multi_remove_handle(m_multi, easy);
    m_running.clear();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
  }

 private:
  void Run() {
    while (!m_stop) {
      std::deque<Job> jobs;
      {
        std::lock_guard lock(m_mu);
        jobs.swap(m_jobs);
      }
      for (auto& job : jobs) Start(std::move(job));

      int running = 0;
      curl_multi_perform(m_multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = m_running.find(msg->easy_handle);
        if (it == m_running.end()) continue;
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(m_multi, msg->easy_handle);
        Finish(it->second->transfer->Finish(code), std::move(it->second->done));
        m_running.erase(it);
      }
      // Announce the sleep first, then look for jobs once more: a Submit either sees the flag
      // and wakes us, or pushed before the check below and is seen here.
      m_polling = true;
      bool pending;
      {
        std::lock_guard lock(m_mu);
        pending = !m_jobs.empty();
      }
      if (!pending && !m_stop) curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
      m_polling = false;
    }
  }

  void Start(Job job) {
    auto run = std::make_unique<Running>();
    run->transfer = std::make_unique<Transfer>();
    run->done = std::move(job.done);
    std::string error;
    if (!run->transfer->Build(std::move(job.request), error)) {
      WebResponse r;
      r.error = error;
      Finish(std::move(r), std::move(run->done));
      return;
    }
    CURL* easy = run->transfer->easy;
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
      WebResponse r;
      r.error = "curl_multi_add_handle failed";
      Finish(std::move(r), std::move(run->done));
      return;
    }
    m_running.emplace(easy, std::move(run));
  }

  void Finish(WebResponse response, WebClient::Completion done) {
    {
      std::lock_guard lock(m_mu);
      m_finished.push_back({std::move(response), std::move(done)});
      m_finishedCount = m_finished.size();
    }
    m_cv.notify_all();
  }

  struct Running {
    std::unique_ptr<Transfer> transfer;
    WebClient::Completion done;
  };

  CURLM* m_multi = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_polling{false};
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<Job> m_jobs;
  std::vector<Finished> m_finished;
  std::atomic<std::size_t> m_finishedCount{0};
  std::size_t m_inFlight = 0;
  std::map<CURL*, std::unique_ptr<Running>> m_running;  // worker thread only
};

std::unique_ptr<Worker>& TheWorker() {
  static std::unique_ptr<Worker> worker;
  return worker;
}

int g_hookId = 0;
bool g_inPump = false;      // main thread only
bool g_sentInPump = false;
// At quit, requests sent just before (the logout time) get this long to reach the server.
constexpr long kQuitGraceMs = 1000;

Worker& EnsureWorker() {
  auto& w = TheWorker();
  if (!w) w = std::make_unique<Worker>();
  if (g_hookId == 0) {
    g_hookId = FrameHooks::Add(FramePhase::PreUpdate, [] { WebClient::Pump(); });
    FrameHooks::Add(FramePhase::Quit, [] { WebClient::Shutdown(kQuitGraceMs); });
  }
  return *w;
}

}  // namespace

void WebClient::Send(WebRequest request, Completion done) {
  EnsureWorker().Submit({std::move(request), std::move(done)}, !g_inPump);
  if (g_inPump) g_sentInPump = true;
}

WebResponse WebClient::SendBlocking(const WebRequest& request) {
  Transfer t;
  std::string error;
  if (!t.Build(request, error)) {
    WebResponse r;
    r.error = error;
    return r;
  }
  return t.Finish(curl_easy_perform(t.easy));
}

void WebClient::Pump() {
  auto& w = TheWorker();
  if (!w) return;
  auto finished = w->TakeFinished();
  if (finished.empty()) return;
  bool outer = !g_inPump;
  g_inPump = true;
  for (auto& f : finished) {
    if (!f.done) continue;
    try {
      f.done(f.response);
    } catch (const std::exception& e) {
      Log::Exception(std::string("web completion: ") + e.what());
    } catch (...) {
      Log::Exception("web completion: unknown exception");
    }
  }
  if (outer) {
    g_inPump = false;
    if (g_sentInPump && TheWorker()) TheWorker()->Wake();
    g_sentInPump = false;
  }
}

std::size_t WebClient::InFlight() {
  auto& w = TheWorker();
  return w ? w->InFlight() : 0;
}

bool WebClient::WaitAndPump(long timeoutMs) {
  auto& w = TheWorker();
  if (!w) return false;
  bool any = w->WaitFinished(timeoutMs);
  Pump();
  return any;
}

void WebClient::Shutdown(long graceMs) {
  auto& w = TheWorker();
  if (!w) return;
  if (graceMs > 0) {
    w->Drain(graceMs);
    Pump();  // completions that made it in time are still delivered
  }
  w->Stop(0);
  w.reset();
}

}  // namespace engine
