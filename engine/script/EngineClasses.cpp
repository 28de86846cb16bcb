// The engine's own classes as scripts see them: objects, scene objects, transforms, components.
// Vectors are passed as {x, y, z} sequences.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/script/LuaInternal.h"

namespace engine {

namespace {

// Reads argument i as a vector. Each component is looked up by position first and by name if that
// is nil, so {1, 2, 3} and {x = 1, y = 2, z = 3} give the same result, and even a mixture works.
glm::vec3 ReadVec3(ScriptCall& c, int i) {
  LuaTable t = c.Table(i);
  if (!t) c.ArgError(i, "vector {x, y, z} expected");
  auto get = [&](int k, const char* name) {
    ScriptValue v = t.Get(int64_t(k));
    if (v.IsNil()) v = t.Get(std::string(name));
    return float(v.AsNumber());
  };
  return {get(1, "x"), get(2, "y"), get(3, "z")};
}

// Goes through the engine's Value type, the opposite direction of ReadVec3.
ScriptValue Vec3(glm::vec3 v) { return ScriptValue(Value(v)); }

}  // namespace

// Registers each class under its script name and C++ type, with a callback that fills in its
// members. Argument numbers follow the kind of member: statics read from 1, methods have the
// object first and read from 2, and property setters find the new value at 3. Callbacks return the
// number of results, so 0 means none. Object comes first because the other classes name it as
// their base.
void RegisterEngineClasses() {
  ScriptClasses::Add("Object", typeid(Object), true, [](ScriptClass& c) {
    ClassBuilder<Object> b(c);
    b.Method("GetInstanceID", [](ScriptCall& call) {
      return call.Push(int64_t(call.Self<Object>()->GetInstanceID()));
    });
    b.Static("Destroy", [](ScriptCall& call) {
      auto* o = call.Object<Object>(1);
      // A null object is ignored, and a missing delay counts as 0.
      if (o) Destroy(o, call.IsNil(2) ? 0.f : float(call.Number(2)));
      return 0;
    });
    // Whether a handle still names a live object (destroyed objects read as null).
    b.Static("IsNull", [](ScriptCall& call) {
      // Nil is answered before the value is examined. A value that is no object, such as a number,
      // also reads as null, because AsObject yields nothing to ask IsAlive.
      if (call.IsNil(1)) return call.Push(true);
      ScriptValue v = call.Get(1);
      const ScriptObject* o = v.AsObject();
      return call.Push(!o || !o->IsAlive());
    });
  });

  ScriptClasses::Add("GameObject", typeid(GameObject), true, [](ScriptClass& c) {
    ClassBuilder<GameObject> b(c);
    b.Base("Object");
    b.Constructor([](ScriptCall& call) {
      // Without a name argument the new object is called "GameObject".
      std::string name = call.IsNil(2) ? "GameObject" : call.String(2);
      return call.Push(ScriptValue(GameObject::Create(name)));
    });
    b.Field("name", &GameObject::name);
    b.Field("tag", &GameObject::tag);
    b.Field("layer", &GameObject::layer);
    // Both active flags have a getter only; scripts change the state through SetActive.
    b.Property("activeSelf", [](ScriptCall& call) { return call.Push(call.Self<GameObject>()->activeSelf()); });
    b.Property("activeInHierarchy",
               [](ScriptCall& call) { return call.Push(call.Self<GameObject>()->activeInHierarchy()); });
    b.Property("transform", [](ScriptCall& call) {
      return call.Push(ScriptValue(static_cast<Object*>(&call.Self<GameObject>()->transform())));
    });
    // Returns the object itself, so a script can read gameObject from a game object, a transform
    // or a component alike.
    b.Property("gameObject", [](ScriptCall& call) { return call.Push(ScriptValue(call.Self<GameObject>())); });
    b.Method("SetActive", [](ScriptCall& call) {
      call.Self<GameObject>()->SetActive(call.Bool(2));
      return 0;
    });
    b.Method("GetComponent", [](ScriptCall& call) {
      // Components are looked up by type name, as a string.
      Component* comp = call.Self<GameObject>()->GetComponent(call.String(2));
      return call.Push(ScriptValue(comp));
    });
    b.Method("AddComponent", [](ScriptCall& call) {
      Component* comp = call.Self<GameObject>()->AddComponent(call.String(2));
      return call.Push(ScriptValue(comp));
    });
    b.Static("Find", [](ScriptCall& call) { return call.Push(ScriptValue(GameObject::Find(call.String(1)))); });
  });

  ScriptClasses::Add("Transform", typeid(Transform), true, [](ScriptClass& c) {
    ClassBuilder<Transform> b(c);
    b.Base("Object");
    b.Property("gameObject", [](ScriptCall& call) { return call.Push(ScriptValue(call.Self<Transform>()->gameObject())); });
    // A transform has no name of its own here: it reads that of its game object and offers no
    // setter.
    b.Property("name", [](ScriptCall& call) { return call.Push(call.Self<Transform>()->gameObject()->name); });
    b.Property("parent", [](ScriptCall& call) { return call.Push(ScriptValue(call.Self<Transform>()->parent())); });
    b.Property("childCount", [](ScriptCall& call) { return call.Push(call.Self<Transform>()->childCount()); });
    b.Property(
        "position", [](ScriptCall& call) { return call.Push(Vec3(call.Self<Transform>()->position())); },
        [](ScriptCall& call) {
          // The setter hands over a complete vector, so changing one component from a script means
          // reading the position, editing it and assigning it back.
          call.Self<Transform>()->SetPosition(ReadVec3(call, 3));
          return 0;
        });
    b.Property(
        "localPosition", [](ScriptCall& call) { return call.Push(Vec3(call.Self<Transform>()->localPosition())); },
        [](ScriptCall& call) {
          call.Self<Transform>()->SetLocalPosition(ReadVec3(call, 3));
          return 0;
        });
    b.Property(
        "localScale", [](ScriptCall& call) { return call.Push(Vec3(call.Self<Transform>()->localScale())); },
        [](ScriptCall& call) {
          call.Self<Transform>()->SetLocalScale(ReadVec3(call, 3));
          return 0;
        });
    b.Property(
        "eulerAngles", [](ScriptCall& call) { return call.Push(Vec3(call.Self<Transform>()->eulerAngles())); },
        [](ScriptCall& call) {
          call.Self<Transform>()->SetEulerAngles(ReadVec3(call, 3));
          return 0;
        });
    b.Method("GetChild", [](ScriptCall& call) {
      Transform* t = call.Self<Transform>();
      int64_t i = call.Integer(2);
      // Child indices start at 0, unlike Lua sequences: with three children, 0 to 2 are valid and
      // 3 is an error. The check is made on the 64-bit value, because 4294967296 narrowed to int
      // would become 0 and pass.
      if (i < 0 || i >= t->childCount()) call.ArgError(2, "child index out of range");
      return call.Push(ScriptValue(static_cast<Object*>(t->GetChild(int(i)))));
    });
    b.Method("Find", [](ScriptCall& call) {
      return call.Push(ScriptValue(static_cast<Object*>(call.Self<Transform>()->Find(call.String(2)))));
    });
    b.Method("SetParent", [](ScriptCall& call) {
      Transform* t = call.Self<Transform>();
      Transform* p = call.Object<Transform>(2);
      // Only a nil third argument turns into true; an explicit false is kept. The parent is passed
      // on without a null check.
      t->SetParent(p, call.IsNil(3) ? true : call.Bool(3));
      return 0;
    });
  });

  ScriptClasses::Add("Component", typeid(Component), true, [](ScriptClass& c) {
    ClassBuilder<Component> b(c);
    b.Base("Object");
    b.Property("gameObject", [](ScriptCall& call) { return call.Push(ScriptValue(call.Self<Component>()->gameObject())); });
    b.Property("transform", [](ScriptCall& call) {
      return call.Push(ScriptValue(static_cast<Object*>(&call.Self<Component>()->transform())));
    });
    b.Property("name", [](ScriptCall& call) { return call.Push(call.Self<Component>()->name()); });
    b.Property(
        "enabled", [](ScriptCall& call) { return call.Push(call.Self<Component>()->enabled()); },
        [](ScriptCall& call) {
          call.Self<Component>()->SetEnabled(call.Bool(3));
          return 0;
        });
    b.Method("GetComponent", [](ScriptCall& call) {
      Component* self = call.Self<Component>();
      // A component without a game object yields null instead of being dereferenced, and the type
      // name is then not read.
      return call.Push(ScriptValue(self->gameObject() ? self->gameObject()->GetComponent(call.String(2)) : nullptr));
    });
    b.Method("SendMessage", [](ScriptCall& call) {
      ValueList args;
      // Everything after the message name is forwarded in order. For c:SendMessage("Hit", 5, "x")
      // the object is 1 and the name 2, so args receives 5 and "x" from positions 3 and 4.
      for (int i = 3; i <= call.ArgCount(); ++i) args.push_back(call.Get(i).ToValue());
      call.Self<Component>()->SendMessage(call.String(2), args);
      return 0;
    });
  });
}

}  // namespace engine
