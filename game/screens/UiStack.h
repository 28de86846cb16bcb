#pragma once
// The form stack of a scene, on its canvas object.  Push instantiates a form template above the
// open forms and pauses the form below; Pop closes the top form, resumes the one below and
// destroys the popped one (after the delay its OnCloseAction asks for).
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Template.h"
#include "engine/ui/Canvas.h"

class UiModel;

class UiStack : public engine::Component {
 public:
  // The stack of the current scene: the last one created.
  static inline engine::Ref<UiStack> Instance;
  // Where Push(name) finds "UIForms/" + name.  Defaults to the built-in resources through
  // ResourceMgr; tests may supply templates of their own.
  using TemplateLoader = std::function<std::shared_ptr<engine::ObjectTemplate>(const std::string& path)>;
  static void SetTemplateLoader(TemplateLoader loader);

  engine::Ref<engine::Transform> _rectTransform;
  std::list<engine::Ref<UiModel>> _uiStack;

  engine::Canvas* canvas() const { return m_canvas.Get(); }

  UiModel* Push(const std::string& name);
  UiModel* Push(const engine::ObjectTemplate* prefab);
  UiModel* Push(const engine::GameObject* prefabRoot);
  template <class T>
  T* Push(const engine::ObjectTemplate* prefab) {
    return dynamic_cast<T*>(Push(prefab));
  }
  template <class T>
  T* Push(const std::string& name) {
    return dynamic_cast<T*>(Push(name));
  }
  void Pop();
  void Clear();
  void Pause();
  void Resume();
  // Open forms, oldest first (still alive ones).
  int count() const { return static_cast<int>(_uiStack.size()); }
  UiModel* top() const;

  void Awake() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  engine::Ref<engine::Canvas> m_canvas;
  bool m_pushing = false;
};
