/*
 * Gives each event one constant whose text equals its identifier, so a misspelt name fails to
 * compile instead of silently missing its listeners.
 */
#pragma once
// The names of the game's events on the event bus.
struct EventNameDef {
  static constexpr const char* LANGUAGE_TYPE_CHANGED = "LANGUAGE_TYPE_CHANGED";
  static constexpr const char* Login_Start = "Login_Start";
  // StartUp sends this before it parses the reply, so handlers still see the earlier user id,
  // level and balance.
  static constexpr const char* Login_Success = "Login_Success";
  // Sent by Game::SetDan.
  static constexpr const char* Paragraph_Change = "Paragraph_Change";
  // Sent by Game::SetBalance.
  static constexpr const char* Balance_Change = "Balance_Change";
  static constexpr const char* Sign_Change = "Sign_Change";
  static constexpr const char* Turntable_Change = "Turntable_Change";
  static constexpr const char* Online_Change = "Online_Change";
  static constexpr const char* Cancel_Enter = "Cancel_Enter";
  static constexpr const char* Cancel_Exit = "Cancel_Exit";
  static constexpr const char* JoystickDown = "JoystickDown";
  static constexpr const char* JoystickMove = "JoystickMove";
  static constexpr const char* JoystickUp = "JoystickUp";
  static constexpr const char* Guide_Next = "Guide_Next";
  static constexpr const char* BattleFormOpen = "BattleFormOpen";
};
