#pragma once
// Base of components that reach the facade.
#include "engine/core/Component.h"
#include "game/scripting/AppFacade.h"

class Base : public engine::Component {
 public:
  AppFacade* facade() {
    if (!m_Facade) m_Facade = AppFacade::Instance();
    return m_Facade;
  }
  bool WantsFrameCalls() const override { return false; }

 private:
  AppFacade* m_Facade = nullptr;
};
