/*
 * Passes calls by method name to one shared platform host and brings messages from it back to
 * registered receivers. Posted messages wait in a queue behind a lock; Pump takes the whole queue
 * and delivers it in posting order. The first AddReceiver hooks Pump into the frame loop, so
 * messages posted earlier wait in the queue until then.
 */
#include "engine/host/HostBridge.h"

#include <deque>
#include <exception>
#include <mutex>

#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

struct Message {
  std::string object, method, arg;
};

struct ReceiverEntry {
  int id;
  std::string object, method;
  HostBridge::Receiver fn;
};

std::mutex g_mu;  // guards the host pointer and the message queue
std::shared_ptr<Host> g_host;
std::deque<Message> g_messages;
std::vector<ReceiverEntry> g_receivers;  // main thread only
int g_nextId = 1;
int g_hookId = 0;

void EnsureHook() {
  if (g_hookId == 0) g_hookId = FrameHooks::Add(FramePhase::PreUpdate, [] { HostBridge::Pump(); });
}

std::shared_ptr<Host> CurrentHost() {
  // Hands out a copy of the shared pointer, so the host stays alive during a call even if SetHost
  // replaces it, and host code runs without the lock.
  std::lock_guard lock(g_mu);
  return g_host;
}

}  // namespace

bool HostBridge::Available() { return CurrentHost() != nullptr; }

void HostBridge::SetHost(std::shared_ptr<Host> host) {
  std::lock_guard lock(g_mu);
  g_host = std::move(host);
}

HostHandle HostBridge::PlayerClass() { return Available() ? HostHandle{"UnityPlayer"} : HostHandle{}; }
HostHandle HostBridge::CurrentActivity() { return Available() ? HostHandle{"currentActivity"} : HostHandle{}; }

bool HostBridge::Call(const std::string& method, const std::vector<std::string>& args) {
  auto host = CurrentHost();
  if (!host) return false;
  host->Call(method, args);
  return true;
}

int HostBridge::AddReceiver(const std::string& objectName, const std::string& method, Receiver receiver) {
  EnsureHook();
  int id = g_nextId++;
  g_receivers.push_back({id, objectName, method, std::move(receiver)});
  return id;
}

void HostBridge::RemoveReceiver(int id) {
  std::erase_if(g_receivers, [id](const ReceiverEntry& r) { return r.id == id; });
}

void HostBridge::PostMessage(const std::string& objectName, const std::string& method, const std::string& arg) {
  std::lock_guard lock(g_mu);
  g_messages.push_back({objectName, method, arg});
}

void HostBridge::Pump() {
  std::deque<Message> messages;
  {
    // Only the swap is locked: receivers may post again without deadlock, and what they post waits
    // for the next Pump.
    std::lock_guard lock(g_mu);
    messages.swap(g_messages);
  }
  for (auto& m : messages) {
    // A receiver removed while this message is delivered can still get it; one added now first
    // hears the next message.
    auto snapshot = g_receivers;  // a receiver may add or remove receivers
    bool delivered = false;
    for (auto& r : snapshot) {
      if (r.object != m.object || r.method != m.method) continue;
      delivered = true;
      // A std::exception from one receiver is logged, and the other receivers and messages still
      // get their turn.
      try {
        r.fn(m.arg);
      } catch (const std::exception& e) {
        Log::Exception(std::string("host message ") + m.method + ": " + e.what());
      }
    }
    if (!delivered) Log::Warning("host message for " + m.object + "." + m.method + " has no receiver");
  }
}

}  // namespace engine
