/*
 * Implements the forms' shared helpers for wiring buttons, reusing list rows and reading backend
 * replies. The JSON readers report malformed input through fallback values instead of exceptions,
 * so a bad reply cannot throw out of a network callback by its syntax.
 */
#include "game/screens/forms/FormUtil.h"

#include "engine/core/Template.h"

#include "game/content/AudioMgr.h"
#include "game/shell/GameLogger.h"

namespace forms {

void LogMissing(const engine::Component* root, std::string_view path) {
  std::string owner = root && root->gameObject() ? root->gameObject()->name : std::string("?");
  GameLogger::LogWarning(owner + ": no control at \"" + std::string(path) + "\"");
}

engine::Button* OnClick(const engine::Component* root, std::string_view path, std::function<void()> fn) {
  auto* b = Get<engine::Button>(root, path);
  if (b) b->onClick.AddListener(std::move(fn));
  return b;
}

void ClickSound() { AudioMgr::instance().PlaySound("btn.wav"); }

engine::GameObject* ListRow(engine::Transform* content, engine::GameObject* rowTemplate, int index) {
  // Call with indexes rising from 0, since a copy is appended whatever the index. With one child
  // present, index 0 returns it and index 1 makes the first copy.
  if (index < content->childCount()) {
    engine::GameObject* row = content->GetChild(index)->gameObject();
    // An existing row may have been left hidden, either in the template or by earlier use.
    row->SetActive(true);
    return row;
  }
  engine::GameObject* row = engine::Instantiate(rowTemplate, content);
  if (row) {
    row->transform().SetLocalPosition({0, 0, 0});
    row->transform().SetLocalScale({1, 1, 1});
  }
  return row;
}

std::string Text(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return v.dump();
  return {};
}

nlohmann::json ReplyData(const std::string& reply, const char* what) {
  // The last argument turns parse exceptions off; malformed text then yields a discarded value,
  // which the next test catches.
  auto j = nlohmann::json::parse(reply, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    GameLogger::LogError(std::string(what) + ": the reply is not JSON");
    return nlohmann::json::object();
  }
  auto it = j.find("data");
  if (it == j.end() || !it->is_object()) {
    GameLogger::LogError(std::string(what) + ": the reply has no data");
    return nlohmann::json::object();
  }
  return *it;
}

int ReplyCode(const std::string& reply) {
  auto j = nlohmann::json::parse(reply, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return -1;
  auto it = j.find("code");
  // A code sent as text, such as "1", also counts as missing and gives -1.
  if (it == j.end() || !it->is_number_integer()) return -1;
  return it->get<int>();
}

std::string MinutesSeconds(int seconds) {
  return std::to_string(seconds / 60) + " : " + std::to_string(seconds % 60);
}

}  // namespace forms
