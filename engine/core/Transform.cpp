/*
 * Holds the local pose of a node in the object hierarchy and derives world values from it. The
 * local setters and SetParent call MarkDirty, which invalidates the cached matrix of the node and
 * its descendants; localToWorldMatrix rebuilds it when next read. World setters convert their
 * argument into the parent's space and end in the local setters. World rotation and lossy scale
 * skip the cache and walk up the parents instead.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"

namespace engine {
namespace {
constexpr float kRad = 3.14159265358979323846f / 180.0f;

// fmod keeps the sign, so -90 needs the added turn to become 270. Values within 1e-4 of 360 snap
// to 0, so rounding noise just below zero does not read as a full turn.
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f - 1e-4f) r = 0;
  return r;
}
}  // namespace

glm::quat EulerToQuat(glm::vec3 d) {
  glm::quat qx = glm::angleAxis(d.x * kRad, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(d.y * kRad, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(d.z * kRad, glm::vec3(0, 0, 1));
  return qy * qx * qz;  // z first, then x, then y
}

glm::vec3 QuatToEuler(glm::quat q) {
  q = glm::normalize(q);
  // Rotation matrix of q = Ry * Rx * Rz; read the angles back from it.
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]
  float sx = -m[2][1];
  // Rounding can push the sine past 1, where asin returns NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx), y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {  // gimbal lock: put everything into y
    // With x near 90 degrees, y and z turn about the same axis, so only their combination can be
    // recovered: x 90, y 50, z 20 reads back as 90, 30, 0.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x / kRad), Wrap360(y / kRad), Wrap360(z / kRad)};
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == m_parent) return;
  if (parent && (parent == this || parent->IsChildOf(this))) return;  // no cycles
  glm::vec3 wp{};
  glm::quat wr{};
  glm::vec3 ws{};
  // Read while the old parent is still linked; after the switch these would be computed against
  // the new one.
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  bool wasActive = m_gameObject->activeInHierarchy();
  DetachFromParent();
  m_parent = parent;
  if (parent) parent->m_children.push_back(this);
  if (worldPositionStays) {
    MarkDirty();
    SetPosition(wp);
    SetRotation(wr);
    glm::vec3 ps = parent ? parent->lossyScale() : glm::vec3(1);
    // World scale 6 under a parent scale of 2 gives local 3. A zero axis on the parent keeps the
    // world value instead of dividing by zero.
    SetLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
  } else {
    MarkDirty();
  }
  m_gameObject->OnParentChanged(wasActive);
}

void Transform::DetachFromParent() {
  if (!m_parent) return;
  auto& sib = m_parent->m_children;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  m_parent = nullptr;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return m_children[index];
}

int Transform::GetSiblingIndex() const {
  if (!m_parent) return m_gameObject->RootSiblingIndex();
  auto& sib = m_parent->m_children;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!m_parent) return;
  auto& sib = m_parent->m_children;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after removal, so the index counts positions among the other siblings: moving A to 2
  // in A, B, C gives B, C, A.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (m_parent) SetSiblingIndex(m_parent->childCount());
}

// Walks down one name per path segment, skipping empty segments; an empty path returns this
// transform. The first living child with the name is taken without backtracking, so a later
// sibling of the same name is not searched.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->m_children) {
      if (c->m_gameObject->name == part && c->IsAlive()) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

// A transform counts as its own child here, which SetParent's cycle check can rely on.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->m_parent)
    if (t == ancestor) return true;
  return false;
}

glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(m_localRotation); }

void Transform::SetLocalPosition(glm::vec3 p) {
  m_localPosition = p;
  MarkDirty();
}
void Transform::SetLocalRotation(glm::quat q) {
  m_localRotation = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(glm::vec3 s) {
  m_localScale = s;
  MarkDirty();
}
void Transform::SetLocalEulerAngles(glm::vec3 e) { SetLocalRotation(EulerToQuat(e)); }

void Transform::MarkDirty() {
  ++m_version;
  m_dirty = true;
  // Descends even into children that are already dirty, because their version must advance too.
  for (Transform* c : m_children) c->MarkDirty();
}

// A change of an ancestor marks every descendant too, so the own counter covers them.
uint64_t Transform::version() const { return m_version; }

const glm::mat4& Transform::localToWorldMatrix() const {
  if (m_dirty) {
    glm::mat4 local = glm::translate(glm::mat4(1), m_localPosition) * glm::mat4_cast(m_localRotation) *
                      glm::scale(glm::mat4(1), m_localScale);
    m_world = m_parent ? m_parent->localToWorldMatrix() * local : local;
    m_dirty = false;
  }
  return m_world;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

// Multiplies quaternions up the chain rather than reading the matrix, whose axes also carry scale.
glm::quat Transform::rotation() const {
  glm::quat q = m_localRotation;
  for (const Transform* t = m_parent; t; t = t->m_parent) q = t->m_localRotation * q;
  return q;
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }

// A per-axis product that ignores rotations between levels, so it is approximate under unevenly
// scaled parents with rotated children.
glm::vec3 Transform::lossyScale() const {
  glm::vec3 s = m_localScale;
  for (const Transform* t = m_parent; t; t = t->m_parent) s *= t->m_localScale;
  return s;
}

void Transform::SetPosition(glm::vec3 p) {
  SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(glm::quat q) {
  SetLocalRotation(m_parent ? glm::inverse(m_parent->rotation()) * q : q);
}

void Transform::SetEulerAngles(glm::vec3 e) { SetRotation(EulerToQuat(e)); }

void Transform::SetPositionAndRotation(glm::vec3 p, glm::quat q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::SetForward(glm::vec3 f) {
  if (glm::length(f) < 1e-6f) return;
  LookAt(position() + f);
}

glm::vec3 Transform::TransformPoint(glm::vec3 p) const { return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1)); }

glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const {
  return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1));
}

void Transform::Translate(glm::vec3 d, bool worldSpace) {
  SetPosition(position() + (worldSpace ? d : rotation() * d));
}

// World turns go on the left of the current rotation, local turns on the right.
void Transform::Rotate(glm::vec3 e, bool worldSpace) {
  glm::quat r = EulerToQuat(e);
  if (worldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(m_localRotation * r);
}

void Transform::LookAt(glm::vec3 target, glm::vec3 worldUp) {
  glm::vec3 f = target - position();
  if (glm::length(f) < 1e-6f) return;
  f = glm::normalize(f);
  glm::vec3 up = worldUp;
  // A forward nearly parallel to up would make the cross product vanish, so z stands in, as for a
  // straight-down gaze with y up.
  if (std::fabs(glm::dot(f, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  // Left-handed basis: right = up x forward.
  glm::vec3 r = glm::normalize(glm::cross(up, f));
  glm::vec3 u = glm::cross(f, r);
  // The columns are where x, y and z end up, so local z points at the target.
  glm::mat3 m(r, u, f);
  SetRotation(glm::quat_cast(m));
}

}  // namespace engine
