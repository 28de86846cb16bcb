#pragma once
// Calls into the platform host (on Android, the activity reached through the player class) by
// method name with string arguments, and messages from the host to named scene objects.
// Messages may be posted from any thread; they are delivered on the main thread in the frame
// loop (PreUpdate), like the engine's own message delivery.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A host implementation (the Android activity, or a test double).
class Host {
 public:
  virtual ~Host() = default;
  virtual void Call(const std::string& method, const std::vector<std::string>& args) = 0;
};

// Handles kept by game code that talks to the host; empty when there is none.
struct HostHandle {
  std::string name;
  bool IsNull() const { return name.empty(); }
};

class HostBridge {
 public:
  // True when a host is present.  Desktop builds have none unless one is installed.
  static bool Available();
  static void SetHost(std::shared_ptr<Host> host);  // nullptr removes it

  // The player class and the current activity; null handles without a host.
  static HostHandle PlayerClass();
  static HostHandle CurrentActivity();

  // Calls a host method; false (and nothing happens) without a host.
  static bool Call(const std::string& method, const std::vector<std::string>& args = {});

  // Receivers of host messages, by scene object name and method name.  Main thread.
  using Receiver = std::function<void(const std::string&)>;
  static int AddReceiver(const std::string& objectName, const std::string& method, Receiver receiver);
  static void RemoveReceiver(int id);

  // Queues a message from the host (any thread); delivered by Pump().
  static void PostMessage(const std::string& objectName, const std::string& method, const std::string& arg);
  // Delivers queued messages to their receivers (main thread; hooked into PreUpdate).
  // A message for an object nobody listens to is dropped with a warning.
  static void Pump();
};

}  // namespace engine
