#pragma once
// The script file loader.  A script is found by name, first in the update folder (a loose file
// under "<data>/update/Lua/", then the update package "<data>/update/lua.bundle"), then in the
// packaged content ("<content>/res/lua.bundle", or the package reader the content module
// installs), then in extra folders (development and tests).  Package entries are named
// "Assets/GameRes/Lua/<file>".
//
// Names: "Main" and "Main.lua" are the file "Main.lua"; "net.Proto" is "net/Proto.lua".  Names
// that climb out of the script folder ("..", absolute paths) are refused.
//
// When the setting "lua_secret_key" is set, files enciphered under it (see ScriptCipher) are
// deciphered (and so authenticated); a plain file from the update folder is then refused, while
// the installed package and development folders are read as they are.  The key is never written
// to the log.  Open packages are closed at exit.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class ScriptLoader {
 public:
  using PackageReader = std::function<std::optional<std::string>(const std::string& entryPath)>;

  // Sets the update folder and the packaged content from the application's folders and forgets
  // open packages (a new update package is seen after this).
  static void Init();
  static void SetUpdateFolder(const std::string& dir);
  static void SetContentPackage(const std::string& bundlePath);
  // Replaces the built-in packaged-content lookup (entry path "Assets/GameRes/Lua/<file>").
  static void SetPackageReader(PackageReader reader);
  static void AddSearchPath(const std::string& dir);
  static void ClearSearchPaths();
  // Back to an empty configuration (tests).
  static void Reset();

  // The file name of a script name ("" when the name is refused).
  static std::string ScriptFileName(const std::string& name);
  // The text of a script; `where` receives the place it was found (for chunk names).
  static std::optional<std::string> ReadScript(const std::string& name, std::string* where, std::string* error);
  static bool Exists(const std::string& name);
  // Any file by its exact name relative to the script folders (no extension added).
  static std::optional<std::string> ReadFile(const std::string& fileName, std::string* error);
};

}  // namespace engine
