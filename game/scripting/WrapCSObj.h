#pragma once
// Lets scripts read any game object's properties and fields by name: WrapCSObj(obj).name.
#include <string>

#include "engine/script/ScriptValue.h"

class WrapCSObj {
 public:
  explicit WrapCSObj(engine::ScriptValue o);
  engine::ScriptValue obj;
  std::string typeName;  // the run-time type it was wrapped as
};
