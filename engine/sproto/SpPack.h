#pragma once
// The sproto 0-packing: 8-byte groups as a bitmap byte plus their non-zero bytes, or raw runs
// of groups that are (nearly) all non-zero.  Output is byte-identical to other implementations.
#include <string>
#include <string_view>

namespace engine {

// Appends the packed form of `data` to `out`.
void SpPack(std::string_view data, std::string& out);
std::string SpPack(std::string_view data);

// Appends the unpacked bytes (a multiple of 8) to `out`; throws SpError("Invalid unpack stream")
// on truncated input, leaving `out` as it was.
void SpUnpack(std::string_view packed, std::string& out);
std::string SpUnpack(std::string_view packed);

// Upper bound of the packed size of n bytes.
inline size_t SpPackBound(size_t n) { return n + 2 * ((n + 2047) / 2048) + 2; }

}  // namespace engine
