#pragma once
// The current language, kept in the stored preference "LANGUAGE_TYPE"; changes are announced
// as "LANGUAGE_TYPE_CHANGED".
enum class LanguageType : int { ZH_CN = 0, ZH_TW = 1, English = 2 };

class LanguageMgr {
 public:
  static LanguageMgr& instance();

  // language = the stored "LANGUAGE_TYPE" ("0" when absent).
  void Init();
  // Sets, stores and announces the language.
  void ChangeLanguageType(int index);
  int languageIndex() const { return static_cast<int>(language); }

  LanguageType language = LanguageType::ZH_CN;

  static void ResetForTests();

 private:
  LanguageMgr() = default;
  static inline LanguageMgr* s_instance = nullptr;
};
