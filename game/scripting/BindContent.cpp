// Script access to the content managers, the particle effects, the form helpers, behaviours
// written in script and the managers' helper.
#include "engine/script/ScriptBind.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/match/fx/ParticleManager.h"
#include "game/scripting/LuaBehaviour.h"
#include "game/scripting/LuaHelper.h"
#include "game/scripting/NetworkManager.h"

using engine::ScriptCall;
using engine::ScriptValue;

// In a method, index 1 is the object itself, so the script's own arguments start at 2.
HS_SCRIPT_CLASS(ParticleManager, "ParticleManager",
                b.StaticProperty("instance",
                                 [](ScriptCall& c) { return c.Push(ScriptValue::Of(&ParticleManager::instance())); })
                    .Method("PlayParticle",
                            [](ScriptCall& c) {
                              // A nil third script argument counts as true; only an explicit value
                              // can turn it off.
                              auto* go = c.Self<ParticleManager>()->PlayParticle(int(c.Integer(2)), float(c.Number(3)),
                                                                                 c.IsNil(4) ? true : c.Bool(4));
                              return c.Push(ScriptValue(go));
                            })
                    .Method("ClearCache", &ParticleManager::ClearCache));

// Scripts may hand a function to the animation event relay: trigger.aniEvent = function(msg) end.
HS_SCRIPT_CLASS(AnimationEventTrigger, "AnimationEventTrigger",
                b.Method("AniMsgStr", &AnimationEventTrigger::AniMsgStr)
                    .Property(
                        "aniEvent",
                        [](ScriptCall& c) { return c.Push(bool(c.Self<AnimationEventTrigger>()->aniEvent)); },
                        [](ScriptCall& c) {
                          // In a property setter the assigned value is argument 3, after the
                          // object and the property name.
                          engine::LuaFunction fn = c.Function(3);
                          auto* self = c.Self<AnimationEventTrigger>();
                          // Assigning nil removes the handler, after which the getter gives false.
                          // The getter only tells whether a handler is set; it does not return the
                          // function.
                          if (!fn) {
                            self->aniEvent = nullptr;
                          } else {
                            // The relay keeps its own copy of the function handle and tests it at
                            // each event, since the handler may outlast the function behind it.
                            self->aniEvent = [fn](const std::string& msg) {
                              if (fn.IsValid()) fn.Call({ScriptValue(msg)});
                            };
                          }
                          // The number returned is the count of results for the script, here none.
                          return 0;
                        }));

#ifdef HS_HAVE_GAME_CONTENT
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/ResourceManager.h"
#include "game/content/SpriteManager.h"

// GetString needs the instance, while GetStr and GetImg are called on the class itself.
HS_SCRIPT_CLASS(I18N, "I18N",
                b.StaticProperty("instance", [](ScriptCall& c) { return c.Push(ScriptValue::Of(&I18N::instance())); })
                    .Method("Init", &I18N::Init)
                    .Method("Reload", &I18N::Reload)
                    .Method("GetString", &I18N::GetString)
                    .Static("GetStr", &I18N::GetStr)
                    .Static("GetImg", &I18N::GetImg));

// The language property has a getter only; scripts change the language through ChangeLanguageType.
// Its value is the index that SettingForm matches with its tabs, where the first is 0.
HS_SCRIPT_CLASS(LanguageMgr, "LanguageMgr",
                b.StaticProperty("instance",
                                 [](ScriptCall& c) { return c.Push(ScriptValue::Of(&LanguageMgr::instance())); })
                    .Method("Init", &LanguageMgr::Init)
                    .Method("ChangeLanguageType", &LanguageMgr::ChangeLanguageType)
                    .Property("language", [](ScriptCall& c) { return c.Push(c.Self<LanguageMgr>()->languageIndex()); }));

// Uri2Id and Id2Uri convert between the two kinds of name that Instantiate accepts.
HS_SCRIPT_CLASS(ResourceManager, "ResourceManager",
                b.StaticProperty("instance",
                                 [](ScriptCall& c) { return c.Push(ScriptValue::Of(&ResourceManager::instance())); })
                    .Method("Init", &ResourceManager::Init)
                    .Method("Uri2Id", &ResourceManager::Uri2Id)
                    .Method("Id2Uri", &ResourceManager::Id2Uri)
                    .Method("Instantiate", [](ScriptCall& c) {
                      // By uri or by resource id: a new scene object.
                      ResourceManager* self = c.Self<ResourceManager>();
                      // The argument's type picks the lookup: Instantiate(12) goes by resource id,
                      // while a text argument is taken as a uri.
                      engine::GameObject* go = c.IsNumber(2) ? self->InstantiateGameObject(int(c.Integer(2)))
                                                             : self->Instantiate<engine::GameObject>(c.String(2));
                      return c.Push(ScriptValue(go));
                    }));

HS_SCRIPT_CLASS(SpriteManager, "SpriteManager",
                b.StaticProperty("instance",
                                 [](ScriptCall& c) { return c.Push(ScriptValue::Of(&SpriteManager::instance())); })
                    .Method("Init", &SpriteManager::Init)
                    .Method("HasSprite", [](ScriptCall& c) {
                      // Turns the lookup into a plain yes or no, so the sprite itself is not
                      // handed to the script.
                      return c.Push(bool(c.Self<SpriteManager>()->GetSprite(c.String(2))));
                    }));
#endif

#ifdef HS_HAVE_GAME_SCREENS
#include "game/screens/PrefabBinder.h"
#include "game/screens/UiTool.h"

// Naming "Component" as the base gives scripts the members bound there as well.
HS_SCRIPT_CLASS(PrefabBinder, "PrefabBinder",
                b.Base("Component").Method("GetObj", [](ScriptCall& c) {
                  return c.Push(ScriptValue(c.Self<PrefabBinder>()->GetObj(c.String(2))));
                }));

// These are static calls, so the arguments start at 1: the binder, the object's name, then the
// text or the function.
HS_SCRIPT_CLASS(UiTool, "UiTool",
                b.Static("SetText",
                         [](ScriptCall& c) {
                           auto* t = UiTool::SetText(c.Object<PrefabBinder>(1), c.String(2), c.String(3));
                           // The cast to engine::Object passes the control on as a general engine
                           // object, the form ScriptValue is given here.
                           return c.Push(ScriptValue(static_cast<engine::Object*>(t)));
                         })
                    .Static("SetButton", [](ScriptCall& c) {
                      engine::LuaFunction fn = c.Function(3);
                      // The click handler captures the function by value, because the local ends
                      // when this binding returns. A click with no valid function does nothing.
                      auto* btn = UiTool::SetButton(c.Object<PrefabBinder>(1), c.String(2), [fn](engine::GameObject* go) {
                        if (fn.IsValid()) fn.Call({ScriptValue(static_cast<engine::Object*>(go))});
                      });
                      return c.Push(ScriptValue(static_cast<engine::Object*>(btn)));
                    }));
#endif

#ifdef HS_HAVE_HOTUPDATE
#include "game/hotupdate/PanelMgr.h"

// This class exists for scripts only in builds that define HS_HAVE_HOTUPDATE, as does
// GetPanelManager in LuaHelper.
HS_SCRIPT_CLASS(PanelMgr, "PanelMgr",
                b.StaticProperty("instance", [](ScriptCall& c) { return c.Push(ScriptValue::Of(&PanelMgr::instance())); })
                    .Method("Init", &PanelMgr::Init)
                    .Method("GetPanelById",
                            [](ScriptCall& c) {
                              return c.Push(ScriptValue(c.Self<PanelMgr>()->GetPanelById(int(c.Integer(2)))));
                            })
                    .Method("ShowPanel",
                            [](ScriptCall& c) {
                              // Takes the panel id, a table handed on to the panel manager and a
                              // Transform, in that order after the object.
                              auto* p = c.Self<PanelMgr>()->ShowPanel(int(c.Integer(2)), c.Table(3),
                                                                      c.Object<engine::Transform>(4));
                              return c.Push(ScriptValue(p));
                            })
                    .Method("HidePanel", &PanelMgr::HidePanel)
                    .Method("HideAllPanels", &PanelMgr::HideAllPanels));
#endif

// Behaviours written in script: their click handlers take script functions.
HS_SCRIPT_CLASS(LuaBehaviour, "LuaBehaviour",
                b.Base("Component")
                    .Property("ScriptTable", [](ScriptCall& c) { return c.Push(c.Self<LuaBehaviour>()->ScriptTable()); })
                    .Method("AddClick",
                            [](ScriptCall& c) {
                              engine::LuaFunction fn = c.Function(3);
                              // A missing function is reported to the script at the AddClick call
                              // itself, not later when someone clicks.
                              if (!fn) c.ArgError(3, "function expected");
                              return c.Push(c.Self<LuaBehaviour>()->AddClick(c.Object<engine::GameObject>(2), fn));
                            })
                    .Method("RemoveClick",
                            [](ScriptCall& c) {
                              // Removal goes by the clicked object alone, so the script need not
                              // keep the function it passed to AddClick.
                              c.Self<LuaBehaviour>()->RemoveClick(c.Object<engine::GameObject>(2));
                              return 0;
                            })
                    .Method("ClearClick", &LuaBehaviour::ClearClick));

namespace {
// The bindings are built in a function because some depend on the build: preprocessor conditions
// cannot be used portably inside a macro's arguments, which is where the other classes list
// theirs.
void BindLuaHelper(engine::ClassBuilder<LuaHelper>& b) {
  // Outside the conditional blocks, so scripts can get the network manager in every build.
  b.Static("GetNetManager", [](ScriptCall& c) { return c.Push(ScriptValue::Of(NetworkManager::GetInstance())); });
#ifdef HS_HAVE_GAME_CONTENT
  // Hands out the same object as ResourceManager.instance, so both routes share one state.
  b.Static("GetResManager", [](ScriptCall& c) { return c.Push(ScriptValue::Of(&ResourceManager::instance())); });
  // The sound is named by argument 1, as there is no object before it. Nothing is returned, so a
  // script stops a sound by passing its name to StopSound.
  b.Static("PlaySound", [](ScriptCall& c) {
    AudioMgr::instance().PlaySound(c.String(1));
    return 0;
  });
  b.Static("StopSound", [](ScriptCall& c) {
    AudioMgr::instance().StopSound(c.String(1));
    return 0;
  });
#endif
#ifdef HS_HAVE_HOTUPDATE
  // Gives the same object as PanelMgr.instance.
  b.Static("GetPanelManager", [](ScriptCall& c) { return c.Push(ScriptValue::Of(&PanelMgr::instance())); });
#endif
}
}  // namespace

// Here b is the class builder that the macro supplies to its last argument; it is passed on so
// that BindLuaHelper can add the functions one by one.
HS_SCRIPT_CLASS(LuaHelper, "LuaHelper", BindLuaHelper(b));
