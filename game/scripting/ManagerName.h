#pragma once
// Names under which the facade keeps its managers.
struct ManagerName {
  static constexpr const char* Network = "Network";
};
