#pragma once
// Asynchronous HTTP: requests are handed to one worker thread that drives them with libcurl;
// their completions queue up and are delivered on the main thread by Pump(), which the client
// hooks into the frame loop (PreUpdate) the first time a request is sent.  TLS peers are always
// verified.
#include <cstddef>
#include <functional>

#include "engine/web/WebRequest.h"

namespace engine {

class WebClient {
 public:
  using Completion = std::function<void(const WebResponse&)>;

  // Queues the request and returns at once (main thread).  `done` runs later inside Pump().
  static void Send(WebRequest request, Completion done);

  // Runs the request on the calling thread and returns its response.  For helper threads
  // (downloads, update lists); never call it on the main thread during play.
  static WebResponse SendBlocking(const WebRequest& request);

  // Delivers every finished request to its completion, in finishing order.  Main thread.
  // An exception thrown by a completion ends that completion only and is logged.
  static void Pump();

  // Requests sent and not yet delivered.
  static std::size_t InFlight();

  // Blocks the main thread until at least one completion was delivered or `timeoutMs` passed;
  // for tests and tools that have no frame loop.  Returns true when something was delivered.
  static bool WaitAndPump(long timeoutMs);

  // Gives running requests up to `graceMs` to finish and delivers those that did; the rest are
  // dropped and the worker stops.  Runs by itself at quit (the Quit frame phase, 1 s grace);
  // Send afterwards starts a new worker.
  static void Shutdown(long graceMs = 0);
};

}  // namespace engine
