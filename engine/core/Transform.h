#pragma once
// Position, rotation and scale of a scene object, local to its parent, with the hierarchy.
// Space is left-handed, y up, z forward; Euler angles are degrees applied z, then x, then y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;

class Transform : public Object {
 public:
  Transform(GameObject* owner, std::shared_ptr<bool> ownerLife) : Object(std::move(ownerLife)), m_gameObject(owner) {}

  GameObject* gameObject() const { return m_gameObject; }
  Transform* parent() const { return m_parent; }
  // Keeps the world pose by default, like moving an object in an editor hierarchy.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();

  int childCount() const { return static_cast<int>(m_children.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return m_children; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Finds a descendant by a path of child names ("Image/icon"); null when any step is missing.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  glm::vec3 localPosition() const { return m_localPosition; }
  glm::quat localRotation() const { return m_localRotation; }
  glm::vec3 localScale() const { return m_localScale; }
  glm::vec3 localEulerAngles() const;
  void SetLocalPosition(glm::vec3 p);
  void SetLocalRotation(glm::quat q);
  void SetLocalScale(glm::vec3 s);
  void SetLocalEulerAngles(glm::vec3 euler);

  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 eulerAngles() const;
  glm::vec3 lossyScale() const;
  void SetPosition(glm::vec3 p);
  void SetRotation(glm::quat q);
  void SetEulerAngles(glm::vec3 euler);
  void SetPositionAndRotation(glm::vec3 p, glm::quat q);

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  void SetForward(glm::vec3 f);

  const glm::mat4& localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  glm::vec3 TransformPoint(glm::vec3 p) const;
  glm::vec3 InverseTransformPoint(glm::vec3 p) const;
  glm::vec3 TransformDirection(glm::vec3 d) const { return rotation() * d; }
  glm::vec3 InverseTransformDirection(glm::vec3 d) const { return glm::inverse(rotation()) * d; }

  void Translate(glm::vec3 delta, bool worldSpace = false);
  void Rotate(glm::vec3 eulerDelta, bool worldSpace = false);
  void LookAt(glm::vec3 worldTarget, glm::vec3 worldUp = {0, 1, 0});

  // Bumped on every change of this transform or an ancestor; lets caches (physics) skip work.
  uint64_t version() const;
  void MarkDeadPublic() { MarkDead(); }

 private:
  friend class GameObject;
  friend class World;
  void MarkDirty();
  void DetachFromParent();

  GameObject* m_gameObject;
  Transform* m_parent = nullptr;
  std::vector<Transform*> m_children;
  glm::vec3 m_localPosition{0};
  glm::quat m_localRotation{1, 0, 0, 0};
  glm::vec3 m_localScale{1};
  mutable glm::mat4 m_world{1};
  mutable bool m_dirty = true;
  uint64_t m_version = 1;
};

// Euler helpers in the engine's convention (degrees; z, then x, then y).
glm::quat EulerToQuat(glm::vec3 degrees);
glm::vec3 QuatToEuler(glm::quat q);  // each angle in [0, 360)

}  // namespace engine
