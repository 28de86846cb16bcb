/*
 * Reads the web address and script key from the settings on each call, and builds the framework
 * path from contentPath.
 */
#include "game/scripting/AppConst.h"

#include "engine/core/Application.h"
#include "engine/core/Settings.h"

std::string AppConst::WebUrl() { return engine::Settings::Get("web_url", "http://127.0.0.1:6688/"); }

std::string AppConst::LuaSecretKey() { return engine::Settings::Get("lua_secret_key"); }

std::string AppConst::FrameworkRoot() { return engine::Application::contentPath + "/HideSeek"; }
