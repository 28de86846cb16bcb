// Registers the physics components with their template fields.
#include "engine/core/Registry.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

// isTrigger is registered once, on the base type; the collider types below name Collider as their
// base and list just their own fields.
HS_REGISTER_COMPONENT(Collider, b.Field("isTrigger", &Collider::isTrigger));
HS_REGISTER_COMPONENT(BoxCollider,
                      b.Base<Collider>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size));
HS_REGISTER_COMPONENT(SphereCollider, b.Base<Collider>()
                                          .Field("center", &SphereCollider::center)
                                          .Field("radius", &SphereCollider::radius));
// The string is the name a template uses and the member pointer is where the value lands, so
// renaming the member alone leaves the template name as it was. BuildShape clamps direction to
// 0..2, for a capsule along X, Y or Z.
HS_REGISTER_COMPONENT(CapsuleCollider, b.Base<Collider>()
                                           .Field("center", &CapsuleCollider::center)
                                           .Field("radius", &CapsuleCollider::radius)
                                           .Field("height", &CapsuleCollider::height)
                                           .Field("direction", &CapsuleCollider::direction));
// convex is not the last word: BuildShape also makes a hull of a mesh that is a trigger or sits
// under a dynamic body.
HS_REGISTER_COMPONENT(MeshCollider, b.Base<Collider>()
                                        .Field("convex", &MeshCollider::convex)
                                        .Field("vertices", &MeshCollider::vertices)
                                        .Field("triangles", &MeshCollider::triangles));
HS_REGISTER_COMPONENT(CharacterController, b.Base<Collider>()
                                               .Field("center", &CharacterController::center)
                                               .Field("radius", &CharacterController::radius)
                                               .Field("height", &CharacterController::height)
                                               .Field("slopeLimit", &CharacterController::slopeLimit)
                                               .Field("stepOffset", &CharacterController::stepOffset)
                                               .Field("skinWidth", &CharacterController::skinWidth));
// A body is no Collider, so no base is named. When these values change later, SyncBody builds the
// Bullet body anew for mass and isKinematic and applies the other four in place.
HS_REGISTER_COMPONENT(Rigidbody, b.Field("mass", &Rigidbody::mass)
                                     .Field("drag", &Rigidbody::drag)
                                     .Field("angularDrag", &Rigidbody::angularDrag)
                                     .Field("useGravity", &Rigidbody::useGravity)
                                     .Field("isKinematic", &Rigidbody::isKinematic)
                                     .Field("constraints", &Rigidbody::constraints));
