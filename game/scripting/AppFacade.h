#pragma once
// Runs the scripting start-up in order (file loader, network bridge, interpreter, scripts) and
// the shutdown, and forwards the frame's updates to the pump.
#include <functional>
#include <string>

#include "game/scripting/Facade.h"

class AppFacade : public Facade {
 public:
  static AppFacade* Instance();

  void StartUp(std::function<void()> okCb);
  void UpdateEx();
  void LateUpdateEx();
  void FixedUpdateEx();
  void Close();

  bool m_isStartUp = false;
  std::string m_shareKey;
  std::string m_shareData;

  static void ResetForTests();

 private:
  static inline AppFacade* s_instance = nullptr;
};
