// Filling the reply records from JSON.
#include "game/backend/PropData.h"
#include "game/backend/ReplyReader.h"
#include "game/backend/SignData.h"
#include "game/backend/TurntableData.h"

namespace {
// obj[name] as an array to walk; missing or null reads as empty, another type throws.
const nlohmann::json& List(const nlohmann::json& obj, const char* name) {
  // Static, because the function returns a reference that must stay valid after it ends. An `obj`
  // that is not an object also lands here, since find() then gives end().
  static const nlohmann::json empty = nlohmann::json::array();
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return empty;
  if (!it->is_array()) throw ReplyError(std::string("field \"") + name + "\" is not an array");
  return *it;
}
// The same for a nested object: with "reward" missing or null, the reads that follow find nothing
// and the reward strings stay empty.
const nlohmann::json& Object(const nlohmann::json& obj, const char* name) {
  static const nlohmann::json empty = nlohmann::json::object();
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return empty;
  if (!it->is_object()) throw ReplyError(std::string("field \"") + name + "\" is not an object");
  return *it;
}
// Runs before List in each FromJson. Without the object check, a reply such as [1,2] would pass
// for a record with no rows.
void Header(const nlohmann::json& j, int& code, std::string& msg) {
  if (!j.is_object()) throw ReplyError("the reply is not a JSON object");
  reply::Read(j, "code", code);
  reply::Read(j, "msg", msg);
}
}  // namespace

// The record is built locally and returned only when complete, so one bad element throws and the
// caller gets no partial list.
SignData SignData::FromJson(const nlohmann::json& j) {
  SignData s;
  Header(j, s.code, s.msg);
  for (const auto& e : List(j, "data")) {
    Data d;
    reply::Read(e, "id", d.id);
    reply::Read(e, "day", d.day);
    const auto& r = Object(e, "reward");
    reply::Read(r, "item_id", d.reward.item_id);
    reply::Read(r, "item_name", d.reward.item_name);
    // Counts are read as text here: "5" is accepted, while a bare 5 throws ReplyError.
    reply::Read(r, "item_num", d.reward.item_num);
    reply::Read(r, "item_icon", d.reward.item_icon);
    reply::Read(e, "time", d.time);
    reply::Read(e, "status", d.status);
    s.data.push_back(std::move(d));
  }
  return s;
}

TurntableData TurntableData::FromJson(const nlohmann::json& j) {
  TurntableData t;
  Header(j, t.code, t.msg);
  // When absent this stays 0, which means the next draw is open now.
  reply::Read(j, "next_time", t.next_time);
  for (const auto& e : List(j, "data")) {
    Data d;
    reply::Read(e, "id", d.id);
    reply::Read(e, "region", d.region);
    const auto& r = Object(e, "reward");
    reply::Read(r, "item_id", d.reward.item_id);
    reply::Read(r, "item_name", d.reward.item_name);
    reply::Read(r, "item_icon", d.reward.item_icon);
    reply::Read(r, "item_num", d.reward.item_num);
    reply::Read(e, "weight", d.weight);
    t.data.push_back(std::move(d));
  }
  return t;
}

PropData PropData::FromJson(const nlohmann::json& j) {
  PropData p;
  Header(j, p.code, p.msg);
  for (const auto& e : List(j, "data")) {
    Data d;
    reply::Read(e, "prop_id", d.prop_id);
    reply::Read(e, "prop", d.prop);
    reply::Read(e, "price", d.price);
    reply::Read(e, "channel", d.channel);
    reply::Read(e, "type", d.type);
    // The key must match the reply letter for letter, as a key that is not found raises no error
    // and leaves 0.
    reply::Read(e, "ascripyion", d.ascripyion);
    reply::Read(e, "effect", d.effect);
    reply::Read(e, "speed", d.speed);
    reply::Read(e, "status", d.status);
    p.data.push_back(std::move(d));
  }
  return p;
}
