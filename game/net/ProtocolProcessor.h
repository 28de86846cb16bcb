#pragma once
// Calls the callbacks registered by protocol name for every decoded message: one map for
// requests pushed by the server, one for responses to the client's requests.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/sproto/SpObject.h"
#include "game/net/SpRpcResult.h"

// A callback with an identity: two callbacks are equal when they name the same operation on
// the same owner.  One whose owner (a scene object) is destroyed counts as empty.
struct ProtoCallback {
  using Fn = std::function<void(const std::string& proto, const engine::SpObject* arg)>;

  const void* owner = nullptr;
  std::string method;
  Fn fn;
  std::shared_ptr<bool> alive;

  ProtoCallback() = default;
  ProtoCallback(const void* owner_, std::string method_, Fn fn_) : owner(owner_), method(std::move(method_)), fn(std::move(fn_)) {}

  // A member function of a scene object or component (watched for destruction).
  template <class T>
  static ProtoCallback Member(T* obj, void (T::*m)(const std::string&, const engine::SpObject*), std::string name) {
    ProtoCallback cb(obj, std::move(name), [obj, m](const std::string& p, const engine::SpObject* a) { (obj->*m)(p, a); });
    if constexpr (std::is_base_of_v<engine::Object, T>) cb.alive = static_cast<engine::Object*>(obj)->AliveFlag();
    return cb;
  }

  bool Empty() const { return !fn || (alive && !*alive); }
  bool operator==(const ProtoCallback& o) const { return owner == o.owner && method == o.method; }
};

class ProtocolProcessor {
 public:
  using CallbackList = std::vector<ProtoCallback>;

  // Replaces both maps with empty ones.
  ProtocolProcessor();

  static void AddCallback(SpRpcOp operation, const std::string& protocolName, ProtoCallback callback);
  static void RemoveCallback(SpRpcOp operation, const std::string& protocolName, const ProtoCallback& callback);
  void onRecvData(SpRpcResult& result);

  static size_t CallbackCount(SpRpcOp operation, const std::string& protocolName);

 private:
  static std::map<std::string, CallbackList>& MapFor(SpRpcOp operation);
  static void Invoke(std::map<std::string, CallbackList>& map, const std::string& name, const engine::SpObject* arg);

  static inline std::shared_ptr<std::map<std::string, CallbackList>> s_onSvrRequestCallback =
      std::make_shared<std::map<std::string, CallbackList>>();
  static inline std::shared_ptr<std::map<std::string, CallbackList>> s_onSvrResponseCallback =
      std::make_shared<std::map<std::string, CallbackList>>();
};
