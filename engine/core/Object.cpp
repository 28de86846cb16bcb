/*
 * Numbers objects from an atomic counter starting at 1 and clears the shared life flag on
 * destruction.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<int64_t> g_nextId{1};
}

Object::Object() : m_instanceId(g_nextId++), m_alive(std::make_shared<bool>(true)) {}
Object::Object(std::shared_ptr<bool> sharedLife) : m_instanceId(g_nextId++), m_alive(std::move(sharedLife)) {}
Object::~Object() { *m_alive = false; }

}  // namespace engine
