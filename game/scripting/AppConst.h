#pragma once
// Constants and settings shared with scripts.
#include <string>

class AppConst {
 public:
  static constexpr bool DebugMode = false;
  static constexpr bool ExampleMode = false;
  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 30;
  static constexpr const char* AppName = "HideSeek";
  static constexpr const char* LuaTempDir = "Lua/";
  static constexpr const char* ExtName = ".bundle";  // our asset packages
  static constexpr const char* AppPrefix = "HideSeek_";

  static inline std::string UserId;
  static inline int SocketPort = 0;
  static inline std::string SocketAddress;
  static inline bool UseFileList = true;
  static inline std::string LuaFileListName = "LuaFileList.lua";

  // The web server's base address: setting "web_url", by default a server on this machine.
  static std::string WebUrl();
  // The script key: setting "lua_secret_key" (a deployment secret, never logged).
  static std::string LuaSecretKey();
  // The application's data path + "/HideSeek".
  static std::string FrameworkRoot();
};
