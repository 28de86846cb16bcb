#pragma once
// Runs a function once after a delay in game time (frozen while the time scale is 0).  A tagged
// call replaces the pending call of the same tag and can be cancelled.  The manager lives on its
// own scene object and dies with its scene; the next use makes a fresh one.
#include <functional>
#include <map>
#include <string>

#include "engine/core/Component.h"

class DelayCallMgr : public engine::Component {
 public:
  using Callback = std::function<void()>;

  static DelayCallMgr* instance();

  void Call(float delayTime, Callback cb);
  void Call(const std::string& tag, float delayTime, Callback cb);
  // For script functions: `stillValid` is asked when the time comes; the call is skipped when
  // it answers false (the script function was released).
  void Call(const std::string& tag, float delayTime, Callback cb, std::function<bool()> stillValid);
  void Cancel(const std::string& tag);
  void Clear();

  bool WantsFrameCalls() const override { return false; }
  void OnDestroy() override;

  std::map<std::string, engine::RoutineHandle> m_coFuncDic;

 private:
  engine::Routine DelayRoutine(float delayTime, Callback cb, std::function<bool()> stillValid);
  static inline engine::Ref<DelayCallMgr> s_instance;
};
