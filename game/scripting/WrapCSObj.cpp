/*
 * Wraps a script value together with a readable name for its type, and lets scripts read the
 * members of a wrapped object. The name is worked out once, on construction; reads go through the
 * index fallback to the wrapped object.
 */
#include "game/scripting/WrapCSObj.h"

#include "engine/script/ScriptBind.h"

WrapCSObj::WrapCSObj(engine::ScriptValue o) : obj(std::move(o)) {
  if (const engine::ScriptObject* so = obj.AsObject()) {
    // Engine objects are looked up through their pointer, others by the stored C++ type. An
    // unregistered type falls back to type.name(), whose text depends on the compiler.
    const engine::ScriptClass* cls =
        so->engineObject ? engine::ScriptClasses::ForObject(static_cast<engine::Object*>(so->ptr))
                         : engine::ScriptClasses::Find(so->type);
    typeName = cls ? cls->name : so->type.name();
  } else if (obj.IsString()) {
    typeName = "string";
  } else if (obj.IsNumber()) {
    typeName = "number";
  } else if (obj.IsBool()) {
    typeName = "boolean";
  }
}

// In scripts: HideSeek.WrapCSObj(obj) (exactly one argument), then wrapper.name reads the
// public property or field of that name, or nil.
HS_SCRIPT_CLASS(WrapCSObj, "WrapCSObj",
                b.Module("HideSeek")
                    .Constructor([](engine::ScriptCall& c) {
                      // The count includes the called class itself, so one script argument makes 2
                      // and sits at position 2.
                      if (c.ArgCount() != 2)
                        c.Error("WrapCSObj expects exactly one argument, got " + std::to_string(c.ArgCount() - 1));
                      return engine::ScriptClasses::PushOwned(c, new WrapCSObj(c.Get(2)), typeid(WrapCSObj));
                    })
                    .IndexFallback([](engine::ScriptCall& c) {
                      WrapCSObj* self = c.Self<WrapCSObj>();
                      const engine::ScriptObject* o = self->obj.AsObject();
                      // A wrapped string, number or boolean is no object, so reading a member of
                      // it gives nil.
                      if (!o || !c.IsString(2)) return c.PushNil();
                      return c.PushMember(*o, c.String(2));
                    }));
