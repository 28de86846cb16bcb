/*
 * Runs each delayed callback as a coroutine on one component, created on first use. Tagged calls
 * keep their handle in m_coFuncDic, where Call and Cancel look it up to stop the earlier one. An
 * entry outlives its callback, so finding a tag there does not prove that a call is pending.
 */
#include "game/shell/DelayCallMgr.h"

#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(DelayCallMgr);

DelayCallMgr* DelayCallMgr::instance() {
  if (!s_instance) {
    auto* go = engine::GameObject::Create("DelayCallMgr");
    s_instance = go->AddComponent<DelayCallMgr>();
  }
  return s_instance.Get();
}

engine::Routine DelayCallMgr::DelayRoutine(float delayTime, Callback cb, std::function<bool()> stillValid) {
  co_await engine::WaitForSeconds{delayTime};
  // Asked after the wait, not when the call is made; without a check the callback simply runs.
  if (!stillValid || stillValid()) cb();
}

void DelayCallMgr::Call(float delayTime, Callback cb) { Call(std::string(), delayTime, std::move(cb), nullptr); }

void DelayCallMgr::Call(const std::string& tag, float delayTime, Callback cb) {
  Call(tag, delayTime, std::move(cb), nullptr);
}

void DelayCallMgr::Call(const std::string& tag, float delayTime, Callback cb, std::function<bool()> stillValid) {
  // Returns before Cancel, so an empty callback leaves the tag's pending call alone.
  if (!cb) return;
  engine::Routine routine = DelayRoutine(delayTime, std::move(cb), std::move(stillValid));
  if (!tag.empty()) Cancel(tag);
  // Registered before it runs: the routine starts at once and reaches its wait in StartCoroutine.
  engine::RoutineHandle h = StartCoroutine(std::move(routine));
  // Untagged calls are not recorded: Cancel cannot reach them, but Clear still stops them.
  if (!tag.empty()) m_coFuncDic[tag] = h;
}

void DelayCallMgr::Cancel(const std::string& tag) {
  auto it = m_coFuncDic.find(tag);
  if (it == m_coFuncDic.end()) return;
  StopCoroutine(it->second);
  m_coFuncDic.erase(it);
}

void DelayCallMgr::Clear() {
  StopAllCoroutines();
  m_coFuncDic.clear();
}

void DelayCallMgr::OnDestroy() {
  // A newer manager may already be in s_instance; it must not be dropped here.
  if (s_instance.Raw() == this) s_instance.Reset();
}
