#pragma once
// JSON documents (nlohmann-json, which engine/core links): the game includes this door, never
// the library's header, so the library stays behind one module.
#include <nlohmann/json.hpp>
