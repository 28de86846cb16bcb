#pragma once
// Errors of the sproto codec.  Encoding and decoding throw SpError; the schema parser throws
// SpSchemaError, which also carries the line of the schema text the problem was found on.
#include <stdexcept>
#include <string>

namespace engine {

class SpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SpSchemaError : public SpError {
 public:
  // `message` is the bare reason ("redefine tag 1 in type A"); what() adds where it was found.
  SpSchemaError(std::string message, std::string file, int line)
      : SpError(line > 0 ? message + " at [" + file + "] line (" + std::to_string(line) + ")" : message),
        m_message(std::move(message)),
        m_line(line) {}
  const std::string& Message() const { return m_message; }
  int Line() const { return m_line; }

 private:
  std::string m_message;
  int m_line;
};

}  // namespace engine
