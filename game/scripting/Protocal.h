#pragma once
// Connection notices scripts receive as message ids.
struct Protocal {
  static constexpr int Connect = 101;
  static constexpr int Exception = 102;
  static constexpr int Disconnect = 103;
};
