/*
 * Passes each decoded message to the callbacks registered under its protocol name: onRecvData
 * picks the map by operation and Invoke runs the list. The maps are static, so callbacks can be
 * added without an instance, but constructing a processor swaps in empty maps and so drops earlier
 * registrations. Nothing here locks.
 */
#include "game/net/ProtocolProcessor.h"

#include <algorithm>

#include "game/shell/GameLogger.h"
#include "game/shell/StackTrace.h"

ProtocolProcessor::ProtocolProcessor() {
  s_onSvrRequestCallback = std::make_shared<std::map<std::string, CallbackList>>();
  s_onSvrResponseCallback = std::make_shared<std::map<std::string, CallbackList>>();
}

std::map<std::string, ProtocolProcessor::CallbackList>& ProtocolProcessor::MapFor(SpRpcOp operation) {
  return operation == SpRpcOp::Request ? *s_onSvrRequestCallback : *s_onSvrResponseCallback;
}

void ProtocolProcessor::AddCallback(SpRpcOp operation, const std::string& protocolName, ProtoCallback callback) {
  auto& list = MapFor(operation)[protocolName];
  // Registering an equal callback again moves it to the end: [A, B] plus A becomes [B, A], and A
  // still runs once per message.
  list.erase(std::remove(list.begin(), list.end(), callback), list.end());
  list.push_back(std::move(callback));
}

void ProtocolProcessor::RemoveCallback(SpRpcOp operation, const std::string& protocolName,
                                       const ProtoCallback& callback) {
  auto& map = MapFor(operation);
  auto it = map.find(protocolName);
  if (it == map.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

size_t ProtocolProcessor::CallbackCount(SpRpcOp operation, const std::string& protocolName) {
  auto& map = MapFor(operation);
  auto it = map.find(protocolName);
  return it == map.end() ? 0 : it->second.size();
}

void ProtocolProcessor::Invoke(std::map<std::string, CallbackList>& map, const std::string& name,
                               const engine::SpObject* arg) {
  auto it = map.find(name);
  if (it == map.end()) return;
  const CallbackList copy = it->second;  // callbacks may add or remove callbacks
  // A callback removed during this round is still called from the copy, and one added waits for
  // the next message. Empty is asked just before each call, so an owner destroyed by an earlier
  // callback is skipped.
  for (const auto& cb : copy)
    if (!cb.Empty()) cb.fn(name, arg);
  // The map may have been replaced by a new processor meanwhile: look the name up again.
  auto again = map.find(name);
  if (again != map.end()) {
    auto& list = again->second;
    // Callbacks of destroyed owners leave the list here, when a message of that name arrives, not
    // when the owner goes.
    list.erase(std::remove_if(list.begin(), list.end(), [](const ProtoCallback& c) { return c.Empty(); }), list.end());
  }
}

void ProtocolProcessor::onRecvData(SpRpcResult& result) {
  const engine::SpObject* arg = result.Arg ? &*result.Arg : nullptr;
  const std::string name = result.Protocol ? result.Protocol->name : std::string();
  // Hold the maps alive even if a callback constructs a new processor.
  auto requests = s_onSvrRequestCallback;
  auto responses = s_onSvrResponseCallback;
  // One throwing callback ends the round: those after it in the list miss this message, but the
  // connection's dispatch loop goes on.
  try {
    if (result.Op == SpRpcOp::Request)
      Invoke(*requests, name, arg);
    else if (result.Op == SpRpcOp::Response)
      Invoke(*responses, name, arg);
    else
      GameLogger::LogError(std::string("onRecvData error,result.Op:") + SpRpcOpName(result.Op));
  } catch (const std::exception& e) {
    GameLogger::LogError(std::string("exception: ") + e.what());
    GameLogger::LogError("environment stackTrace: " + StackTrace());
  }
}
