#pragma once
// The sproto schemas the client installs: server-to-client and client-to-server.
struct s2c {
  static constexpr const char* sproto = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nheartbeat 1 {}\n\n";
};

struct c2s {
  static constexpr const char* sproto =
      "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nsayhello 1 {\n\trequest {\n\t  what 0 : "
      "string\n\t}\n\tresponse {\n\t  error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";
};
