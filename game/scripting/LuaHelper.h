#pragma once
// The game's managers as scripts reach them, in one place: the network bridge, resources,
// panels, and the sounds (played by name).  Only static members; bound for scripts with the
// other exposed classes.
class LuaHelper {
 public:
  LuaHelper() = delete;
};
