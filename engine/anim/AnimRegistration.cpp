// Registers the animation components.  Game behaviours derive from StateMachineBehaviour and
// register with .Base<engine::StateMachineBehaviour>().
#include "engine/anim/Animator.h"
#include "engine/core/Registry.h"

using namespace engine;

// Registered without fields of its own; derived behaviours add theirs.
HS_REGISTER_COMPONENT(StateMachineBehaviour);
// The strings are the names by which data and by-name calls reach these members, so renaming one
// breaks whatever uses it. SetTrigger is overloaded for a name and a hash, and the cast selects
// the overload taking a string.
HS_REGISTER_COMPONENT(Animator, b.Field("runtimeAnimatorController", &Animator::runtimeAnimatorController)
                                    .Field("updateMode", &Animator::updateMode)
                                    .Field("speed", &Animator::speed)
                                    .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable)
                                    .Field("fireEvents", &Animator::fireEvents)
                                    .Method("SetTrigger", static_cast<void (Animator::*)(const std::string&)>(&Animator::SetTrigger))
                                    .Method("Rebind", &Animator::Rebind));
