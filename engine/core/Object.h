#pragma once
// Base of everything that lives in a scene (objects and components), and weak handles to them.
// A handle to a destroyed object reads as null: game code checks "does it still exist" with it.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int64_t GetInstanceID() const { return m_instanceId; }
  // False once destroyed (at the end of the frame it was destroyed in, or at once for DestroyImmediate).
  bool IsAlive() const { return *m_alive; }
  const std::shared_ptr<bool>& AliveFlag() const { return m_alive; }

 protected:
  // Shares another object's life: a transform lives and dies with its scene object.
  explicit Object(std::shared_ptr<bool> sharedLife);
  void MarkDead() { *m_alive = false; }

 private:
  int64_t m_instanceId;
  std::shared_ptr<bool> m_alive;
};

// Weak handle: reads as null once the object is destroyed.  Copyable, cheap, comparable.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : m_ptr(p) {
    if (p) m_alive = static_cast<const Object*>(p)->AliveFlag();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : m_ptr(o.Raw()), m_alive(o.Flag()) {}

  T* Get() const { return (m_ptr && *m_alive) ? m_ptr : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  operator T*() const { return Get(); }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* o) const { return Get() == o; }
  void Reset() { m_ptr = nullptr; m_alive.reset(); }

  T* Raw() const { return m_ptr; }
  const std::shared_ptr<bool>& Flag() const { return m_alive; }

 private:
  T* m_ptr = nullptr;
  std::shared_ptr<bool> m_alive;
};

}  // namespace engine
