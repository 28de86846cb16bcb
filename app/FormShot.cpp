/*
 * Checks a requested form name against the prefab files of the content folder, and opens that form
 * when the main screen appears. The two public functions share only the name: FormProblem looks it
 * up on disk at once, while OpenFormOnMainScreen leaves a hook that polls before each update. Both
 * folder lookup and message use the content path, so that has to be set first.
 */
#include "app/FormShot.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/GetForm.h"

namespace {

const char kFormsFolder[] = "/builtin/UIForms";
const char kFormSuffix[] = ".prefab";

std::vector<std::string> FormNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a missing folder gives an empty list instead of an exception, and then
  // every name is refused. A file Shop.prefab is listed as Shop.
  for (const auto& e : std::filesystem::directory_iterator(engine::Application::contentPath + kFormsFolder, ec)) {
    if (e.is_regular_file(ec) && e.path().extension() == kFormSuffix) names.push_back(e.path().stem().string());
  }
  // Directory order is unspecified; sorting keeps the refusal message stable.
  std::sort(names.begin(), names.end());
  return names;
}

// The main screen is up: its mode buttons show and the login form has gone.
bool MainScreenShown() {
  engine::GameObject* login = engine::GameObject::Find("LoginForm");
  engine::GameObject* modes = engine::GameObject::Find("btn_random");
  // A login form that is not found counts as gone. The stack is tested too because the hook calls
  // Push through it.
  return modes && modes->activeInHierarchy() && !(login && login->activeInHierarchy()) && UiStack::Instance;
}

}  // namespace

std::string FormProblem(const std::string& name) {
  std::vector<std::string> names = FormNames();
  if (std::find(names.begin(), names.end(), name) != names.end()) return {};
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return "--form: no form \"" + name + "\" in " + engine::Application::contentPath + kFormsFolder +
         " (there are: " + list + ")";
}

int OpenFormOnMainScreen(const std::string& name) {
  // The hook's id exists only after Add returns, so the lambda shares an int that is filled in
  // afterwards.
  auto hook = std::make_shared<int>(0);
  *hook = engine::FrameHooks::Add(engine::FramePhase::PreUpdate, [name, hook] {
    if (!MainScreenShown()) return;
    engine::FrameHooks::Remove(*hook);
    UiModel* form = UiStack::Instance->Push(name);
    // The reward popup shows what its caller hands it: a reward of coins, as the online reward gives.
    if (auto* get = dynamic_cast<GetForm*>(form)) get->Init("gold", "100");
  });
  return *hook;
}
