// The game classes scripts reach by name.  Component classes registered with the field
// registry are reachable on their own (members through the registry); these add the statics,
// singletons and overloads scripts call.
#include "engine/core/Transform.h"
#include "engine/script/ScriptBind.h"
#include "engine/xml/Xml.h"
#include "game/net/ClientNet.h"
#include "game/scripting/AppConst.h"
#include "game/scripting/ByteBuffer.h"
#include "game/scripting/AppFacade.h"
#include "game/scripting/AppQuitDefend.h"
#include "game/scripting/ManagerName.h"
#include "game/scripting/NetworkManager.h"
#include "game/scripting/NotiConst.h"
#include "game/scripting/Protocal.h"
#include "game/scripting/Util.h"
#include "game/shell/Cache.h"
#include "game/shell/DelayCallMgr.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/Game.h"

using engine::ScriptCall;
using engine::ScriptValue;

namespace {

// Util.Child / Util.Peer take a scene object or a transform.
engine::Transform* TransformArg(ScriptCall& c, int i) {
  // A nil argument becomes a null transform instead of a script error, so the Util function behind
  // the binding is the one that has to deal with null.
  if (c.IsNil(i)) return nullptr;
  auto* o = c.Object<engine::Object>(i);
  // The casts are tried in turn: a scene object gives its transform, a transform gives itself, and
  // another component gives the transform it reports. The argument is fetched as the common Object
  // base so that one call covers all three.
  if (auto* go = dynamic_cast<engine::GameObject*>(o)) return &go->transform();
  if (auto* t = dynamic_cast<engine::Transform*>(o)) return t;
  if (auto* comp = dynamic_cast<engine::Component*>(o)) return &comp->transform();
  // No return value follows, so this relies on ArgError leaving the function and not coming back.
  c.ArgError(i, "scene object or transform expected");
}

// Pushes the results of a script call one by one and counts them in n, so three results leave n at
// 3. A call without a result list and one with an empty list both leave it at 0. The returned
// ScriptValue is always empty; callers need n, not the return value.
ScriptValue Results(const std::optional<engine::ScriptList>& r, ScriptCall& c, int* n) {
  *n = 0;
  if (!r) return {};
  for (auto& v : *r) {
    c.Push(v);
    ++*n;
  }
  return {};
}

// Copies the arguments from position `first` through the last one, both included, since positions
// count from 1. With ArgCount 4 and first 3 the list holds arguments 3 and 4; when first lies
// beyond ArgCount the list is empty.
engine::ScriptList ArgsFrom(ScriptCall& c, int first) {
  engine::ScriptList args;
  for (int i = first; i <= c.ArgCount(); ++i) args.push_back(c.Get(i));
  return args;
}

// Only the address is used, as a tag that no other object can share while the program runs; the
// value is never read.
int s_luaHandlerOwner;  // owner identity of event handlers registered by scripts

// Wraps a script function as an event handler. Two lambdas cannot be compared, so the handler also
// carries the owner address and an id taken from the function's identity. UnRegist builds a second
// handler from the same function and depends on that pair to name the one Regist added.
MyEventHandler LuaHandler(ScriptCall& c, int i) {
  engine::LuaFunction fn = c.Function(i);
  if (!fn) c.ArgError(i, "function expected");
  auto id = reinterpret_cast<uintptr_t>(c.Identity(i));
  // The lambda captures fn by value, so the handler keeps its own LuaFunction after this script
  // call has returned.
  return MyEventHandler(&s_luaHandlerOwner, id, [fn](const MyEventHandler::Args& args) {
    // The event's arguments are packed into a single list: an event sent with 5 and 6 calls the
    // function once with one argument, the list {5, 6}, not with two arguments.
    engine::ScriptList list;
    list.reserve(args.size());
    for (auto& a : args) list.emplace_back(a);
    fn.Call({ScriptValue(std::move(list))});
  });
}

}  // namespace

// Constant entries are given the value itself, while StaticField entries are given the variable's
// address. Turning a StaticField into a Constant would therefore cut scripts off from later
// changes to the variable.
HS_SCRIPT_CLASS(AppConst, "AppConst",
                b.Constant("DebugMode", AppConst::DebugMode)
                    .Constant("ExampleMode", AppConst::ExampleMode)
                    .Constant("TimerInterval", AppConst::TimerInterval)
                    .Constant("GameFrameRate", AppConst::GameFrameRate)
                    .Constant("AppName", AppConst::AppName)
                    .Constant("LuaTempDir", AppConst::LuaTempDir)
                    .Constant("ExtName", AppConst::ExtName)
                    .Constant("AppPrefix", AppConst::AppPrefix)
                    .StaticField("UserId", &AppConst::UserId)
                    .StaticField("SocketPort", &AppConst::SocketPort)
                    .StaticField("SocketAddress", &AppConst::SocketAddress)
                    .StaticField("UseFileList", &AppConst::UseFileList)
                    .StaticField("LuaFileListName", &AppConst::LuaFileListName)
                    .StaticProperty("WebUrl", &AppConst::WebUrl)
                    .StaticProperty("LuaSecretKey", &AppConst::LuaSecretKey)
                    .StaticProperty("FrameworkRoot", &AppConst::FrameworkRoot));

HS_SCRIPT_CLASS(ManagerName, "ManagerName", b.Constant("Network", ManagerName::Network));

HS_SCRIPT_CLASS(NotiConst, "NotiConst",
                b.Constant("START_UP", NotiConst::START_UP)
                    .Constant("DISPATCH_MESSAGE", NotiConst::DISPATCH_MESSAGE)
                    .Constant("UPDATE_MESSAGE", NotiConst::UPDATE_MESSAGE)
                    .Constant("UPDATE_EXTRACT", NotiConst::UPDATE_EXTRACT)
                    .Constant("UPDATE_DOWNLOAD", NotiConst::UPDATE_DOWNLOAD)
                    .Constant("UPDATE_PROGRESS", NotiConst::UPDATE_PROGRESS));

HS_SCRIPT_CLASS(Protocal, "Protocal",
                b.Constant("Connect", Protocal::Connect)
                    .Constant("Exception", Protocal::Exception)
                    .Constant("Disconnect", Protocal::Disconnect));

// Plain function pointers leave the reading of arguments and the handling of the return value to
// the binder. The classes below switch to a lambda over ScriptCall where arguments need
// converting, choosing between or collecting.
HS_SCRIPT_CLASS(AppQuitDefend, "AppQuitDefend",
                b.Static("Init", &AppQuitDefend::Init)
                    .Static("DontQuit", &AppQuitDefend::DontQuit)
                    .Static("DoQuit", &AppQuitDefend::DoQuit));

// In static bindings the script's own arguments start at position 1. Each lambda returns how many
// values it left for the script: Push supplies that number for a single result, and 0 means
// nothing comes back.
HS_SCRIPT_CLASS(
    Util, "Util",
    b.Static("Int", [](ScriptCall& c) { return c.Push(Util::Int(c.Get(1))); })
        .Static("Float", [](ScriptCall& c) { return c.Push(Util::Float(c.Get(1))); })
        .Static("Long", [](ScriptCall& c) { return c.Push(Util::Long(c.Get(1))); })
        .Static("Random",
                [](ScriptCall& c) {
                  // Two whole numbers pick the integer form (max exclusive); otherwise floats.
                  double a = c.Number(1), z = c.Number(2);
                  // Only the values are tested, not how the script wrote them, so 1.0 and 2.0 also
                  // take the integer form. A script that wants a fraction between whole bounds has
                  // to make at least one bound fractional.
                  if (a == std::floor(a) && z == std::floor(z)) return c.Push(Util::Random(int(a), int(z)));
                  // One fractional bound is enough to get here: Random(0.5, 2) is drawn as floats.
                  return c.Push(Util::Random(float(a), float(z)));
                })
        .Static("Uid", &Util::Uid)
        .Static("GetTime", &Util::GetTime)
        .Static("Child", [](ScriptCall& c) { return c.Push(ScriptValue(Util::Child(TransformArg(c, 1), c.String(2)))); })
        .Static("Peer", [](ScriptCall& c) { return c.Push(ScriptValue(Util::Peer(TransformArg(c, 1), c.String(2)))); })
        .Static("md5", &Util::md5)
        .Static("md5file", &Util::md5file)
        .Static("ClearChild",
                [](ScriptCall& c) {
                  Util::ClearChild(TransformArg(c, 1));
                  return 0;
                })
        .StaticProperty("DataPath", &Util::DataPath)
        .Static("AppContentPath", &Util::AppContentPath)
        .Static("Log", &Util::Log)
        .Static("LogGreen", &Util::LogGreen)
        .Static("LogYellow", &Util::LogYellow)
        .Static("LogWarning", &Util::LogWarning)
        .Static("LogError", &Util::LogError)
        .Static("AddComponent",
                [](ScriptCall& c) {
                  return c.Push(ScriptValue(Util::AddComponent(c.Object<engine::GameObject>(1), c.String(2), c.String(3))));
                })
        .Static("GetFunction",
                [](ScriptCall& c) { return c.Push(Util::GetFunction(c.String(1), c.String(2), c.Bool(3))); })
        .Static("GetLuaFunc", [](ScriptCall& c) { return c.Push(Util::GetLuaFunc(c.String(1), c.String(2))); })
        .Static("CallMethod",
                [](ScriptCall& c) {
                  // Results fills this in, and it must be what the lambda returns, because the
                  // script receives as many values as that number says.
                  int n = 0;
                  // The first two arguments name the method and everything from the third on is
                  // passed to it. CallMethod("A", "f", 7, 8) thus calls with the list {7, 8}.
                  Results(Util::CallMethod(c.String(1), c.String(2), ArgsFrom(c, 3)), c, &n);
                  return n;
                })
        .Static("LoadPrefab",
                [](ScriptCall& c) {
                  auto t = Util::LoadPrefab(c.String(1));
                  // A failed load gives the script a null object, which it has to test for,
                  // instead of raising an error.
                  return c.Push(ScriptValue(t ? static_cast<engine::Object*>(t->root()) : nullptr));
                })
        .Static("ReadFileFromPath", &Util::ReadFileFromPath)
        .Static("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Static("CheckEnvironment", &Util::CheckEnvironment)
        .Static("ClearMemory", &Util::ClearMemory)
        .Static("ReadXMLConfigFile", [](ScriptCall& c) { return c.Push(Util::ReadXMLConfigFile(c.String(1))); })
        .Static("ReadXMLDoc", [](ScriptCall& c) {
          // Scripts hand over the document's text.
          std::string error;
          auto doc = engine::XmlDocument::Parse(c.String(1), &error);
          // Text that does not parse stops here as an error on argument 1 with the parser's
          // message, so ReadXMLDoc is never handed a null document.
          if (!doc) c.ArgError(1, "not an XML document: " + error);
          // doc is a local owner and ReadXMLDoc gets a bare pointer, so the value it returns must
          // not refer back into the document once this lambda ends.
          return c.Push(Util::ReadXMLDoc(doc.get()));
        }));

// ScriptValue::Of wraps the singletons that are bound here without a Base. Those bound with
// Base("Component"), such as ClientNet and DelayCallMgr, go through the ScriptValue constructor
// instead.
HS_SCRIPT_CLASS(
    NetworkManager, "NetworkManager",
    b.Static("GetInstance", [](ScriptCall& c) { return c.Push(ScriptValue::Of(NetworkManager::GetInstance())); })
        .Static("SetOnRequestDataFun",
                [](ScriptCall& c) {
                  NetworkManager::SetOnRequestDataFun(c.Function(1));
                  return 0;
                })
        .Static("SetOnResponseDataFun",
                [](ScriptCall& c) {
                  NetworkManager::SetOnResponseDataFun(c.Function(1));
                  return 0;
                })
        .Static("AddLuaProcessS2C", &NetworkManager::AddLuaProcessS2C)
        .Static("AddLuaProcessC2S", &NetworkManager::AddLuaProcessC2S)
        .Static("RemoveLuaProcessS2C", &NetworkManager::RemoveLuaProcessS2C)
        .Static("RemoveLuaProcessC2S", &NetworkManager::RemoveLuaProcessC2S)
        .Static("GetProtoBySession", [](ScriptCall& c) {
          auto name = NetworkManager::GetProtoBySession(int(c.Integer(1)));
          // When no name is found the script gets an empty value, not an empty string, so it can
          // tell the two apart.
          return c.Push(name ? ScriptValue(*name) : ScriptValue());
        })
        .Static("OnSendData", &NetworkManager::OnSendData)
        .Static("SendData", [](ScriptCall& c) {
          // The data: a byte buffer or a string holding the packed request.
          std::string data = c.IsObject(4) ? c.Object<ByteBuffer>(4)->ToBytes() : c.String(4);
          // For a ByteBuffer, ToBytes returns the whole content whatever has already been read
          // from it, so a script may inspect the buffer before sending it. The length travels with
          // the std::string, so zero bytes inside the data do not cut it short.
          NetworkManager::SendData(c.String(1), int(c.Integer(2)), int(c.Integer(3)), data);
          return 0;
        }));

// Methods receive the object itself as argument 1, so the script's own arguments start at 2. Keep
// this shift in mind when moving code between Static and Method entries.
HS_SCRIPT_CLASS(ClientNet, "ClientNet",
                b.Base("Component")
                    .StaticProperty("instance", [](ScriptCall& c) { return c.Push(ScriptValue(ClientNet::instance())); })
                    .Method("Init", &ClientNet::Init)
                    .Method("Connect",
                            [](ScriptCall& c) {
                              return c.Push(c.Self<ClientNet>()->Connect(c.String(2), int(c.Integer(3)), c.Bool(4)));
                            })
                    .Method("Disconnect", &ClientNet::Disconnect)
                    .Method("Close", &ClientNet::Close)
                    .Method("GetNextSession", &ClientNet::GetNextSession)
                    .Method("Resend", &ClientNet::Resend)
                    .Method("checkIfHasCachePacks", &ClientNet::checkIfHasCachePacks)
                    .Method("ClearMsgQueue", &ClientNet::ClearMsgQueue)
                    .Method("isConnect", &ClientNet::isConnect)
                    .Method("SendData", [](ScriptCall& c) {
                      // (proto, data, session, tag): an already encoded, packed request.
                      std::string data = c.String(3);
                      // The data is the second argument after the object here, whereas
                      // NetworkManager.SendData takes it last. The pointer refers to the local
                      // string, so it is valid only until this lambda returns, and Send must have
                      // finished with the bytes or copied them by then.
                      c.Self<ClientNet>()->Send(c.String(2), reinterpret_cast<const uint8_t*>(data.data()),
                                                int(data.size()), int(c.Integer(4)), int(c.Integer(5)));
                      return 0;
                    }));

HS_SCRIPT_CLASS(Cache, "Cache",
                b.Static("Get", &Cache::Get)
                    .Static("Set", &Cache::Set)
                    .Static("JsonGet", &Cache::JsonGet)
                    .Static("JsonSet", &Cache::JsonSet)
                    .Static("JsonClear", &Cache::JsonClear));

HS_SCRIPT_CLASS(DelayCallMgr, "DelayCallMgr",
                b.Base("Component")
                    .StaticProperty("instance", [](ScriptCall& c) { return c.Push(ScriptValue(DelayCallMgr::instance())); })
                    .Method("Call",
                            [](ScriptCall& c) {
                              // Call(delayTime, fn) or Call(tag, delayTime, fn).
                              DelayCallMgr* self = c.Self<DelayCallMgr>();
                              // The type of the first script argument picks the form. Call(2.5,
                              // fn) reads the delay at 2 and the function at 3; Call("a", 2.5, fn)
                              // reads the tag at 2 and moves both one place on. This needs
                              // IsString to answer no for a number, or a delay would be taken for
                              // a tag.
                              bool tagged = c.IsString(2);
                              // Untagged calls all share the empty tag.
                              std::string tag = tagged ? c.String(2) : std::string();
                              float delay = float(c.Number(tagged ? 3 : 2));
                              engine::LuaFunction fn = c.Function(tagged ? 4 : 3);
                              // A missing function is ignored and nothing is scheduled, unlike
                              // LuaHandler, which raises an argument error.
                              if (!fn) return 0;
                              // The first lambda makes the call and the second reports whether the
                              // function can still be called. Each holds its own copy of fn, since
                              // both outlive this binding call.
                              self->Call(tag, delay, [fn] { fn.Call(); }, [fn] { return fn.IsValid(); });
                              return 0;
                            })
                    .Method("Cancel", &DelayCallMgr::Cancel)
                    .Method("Clear", &DelayCallMgr::Clear));

HS_SCRIPT_CLASS(EventDispatcher, "EventDispatcher",
                b.StaticProperty("instance",
                                 [](ScriptCall& c) { return c.Push(ScriptValue::Of(&EventDispatcher::instance())); })
                    .Method("Regist",
                            [](ScriptCall& c) {
                              // The script has to keep hold of the function it passes here if it
                              // wants to unregister it later, because the handler's id comes from
                              // that very function.
                              c.Self<EventDispatcher>()->Regist(c.String(2), LuaHandler(c, 3));
                              return 0;
                            })
                    .Method("UnRegist",
                            [](ScriptCall& c) {
                              // This handler is built only to be matched, not to be run. Passing a
                              // new function with the same body does not remove the old one, since
                              // its identity differs.
                              c.Self<EventDispatcher>()->UnRegist(c.String(2), LuaHandler(c, 3));
                              return 0;
                            })
                    .Method("DispatchEvent",
                            [](ScriptCall& c) {
                              engine::ValueList args;
                              // Position 1 is the dispatcher and 2 the event name, so the event's
                              // own arguments begin at 3; without any, the list stays empty. Each
                              // is converted to an engine value, the form DispatchEvent takes, and
                              // LuaHandler turns them back into script values for script handlers.
                              for (int i = 3; i <= c.ArgCount(); ++i) args.push_back(c.Get(i).ToValue());
                              c.Self<EventDispatcher>()->DispatchEvent(c.String(2), args);
                              return 0;
                            })
                    .Method("ClearEvents", &EventDispatcher::ClearEvents));

HS_SCRIPT_CLASS(GlobalObjs, "GlobalObjs",
                b.StaticField("s_canvas", &GlobalObjs::s_canvas)
                    .StaticField("s_topPanel", &GlobalObjs::s_topPanel)
                    .StaticField("s_windowPanel", &GlobalObjs::s_windowPanel)
                    .StaticField("s_gamePanel", &GlobalObjs::s_gamePanel)
                    .StaticField("s_bgPanel", &GlobalObjs::s_bgPanel));

// The fields belong to an object, so scripts reach them through Instance.
HS_SCRIPT_CLASS(AppFacade, "AppFacade",
                b.StaticProperty("Instance", [](ScriptCall& c) { return c.Push(ScriptValue::Of(AppFacade::Instance())); })
                    .Field("m_isStartUp", &AppFacade::m_isStartUp, false)
                    .Field("m_shareKey", &AppFacade::m_shareKey)
                    .Field("m_shareData", &AppFacade::m_shareData));
