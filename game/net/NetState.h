#pragma once
// States of the socket connection; the numbers are exchanged with scripts.
enum class NetState : int {
  ConnectStart = 0,
  ConnectSuccess = 1,
  ConnectFail = 2,
  Disconnect = 3,
  ResendStart = 4,
  ResendSuccess = 5,
  ResendFail = 6,
  Error = 7,
};

const char* NetStateName(NetState state);
