// bit32 for LuaJIT: the Lua 5.2 bit library (unsigned 32-bit results, arguments taken modulo
// 2^32), for scripts written against it.  LuaJIT's own `bit` returns signed results instead.
#include <cmath>
#include <cstdint>

#include "engine/script/LuaInternal.h"

namespace engine {

namespace {

// Reads Lua numbers as unsigned 32-bit words, applies one bit operation and pushes the result
// back. Operands come in through Arg, while shift amounts go through Disp, which does not wrap
// them modulo 2^32. Right shifts and rotations reuse the left versions with a negated
// displacement, and no state is kept between calls.
uint32_t Arg(lua_State* L, int i) {
  double d = luaL_checknumber(L, i);
  d = std::fmod(std::trunc(d), 4294967296.0);
  // fmod keeps the dividend's sign, so -1 arrives here as -1 and becomes 4294967295.
  if (d < 0) d += 4294967296.0;
  return uint32_t(d);
}

int Push(lua_State* L, uint32_t v) {
  lua_pushnumber(L, lua_Number(v));
  return 1;
}

// With no arguments the result is init, so each caller passes its operator's identity.
uint32_t Fold(lua_State* L, uint32_t init, uint32_t (*op)(uint32_t, uint32_t)) {
  int n = lua_gettop(L);
  uint32_t r = init;
  for (int i = 1; i <= n; ++i) r = op(r, Arg(L, i));
  return r;
}

int Band(lua_State* L) { return Push(L, Fold(L, 0xFFFFFFFFu, [](uint32_t a, uint32_t b) { return a & b; })); }
int Bor(lua_State* L) { return Push(L, Fold(L, 0, [](uint32_t a, uint32_t b) { return a | b; })); }
int Bxor(lua_State* L) { return Push(L, Fold(L, 0, [](uint32_t a, uint32_t b) { return a ^ b; })); }
int Btest(lua_State* L) {
  lua_pushboolean(L, Fold(L, 0xFFFFFFFFu, [](uint32_t a, uint32_t b) { return a & b; }) != 0);
  return 1;
}
int Bnot(lua_State* L) { return Push(L, ~Arg(L, 1)); }

uint32_t Shift(uint32_t v, int64_t disp) {
  // C++ leaves shifts of 32 or more undefined, so they are answered here.
  if (disp <= -32 || disp >= 32) return 0;
  return disp >= 0 ? v << disp : v >> -disp;
}
int64_t Disp(lua_State* L, int i) { return int64_t(luaL_checknumber(L, i)); }

int Lshift(lua_State* L) { return Push(L, Shift(Arg(L, 1), Disp(L, 2))); }
int Rshift(lua_State* L) { return Push(L, Shift(Arg(L, 1), -Disp(L, 2))); }
int Arshift(lua_State* L) {
  uint32_t v = Arg(L, 1);
  int64_t d = Disp(L, 2);
  if (d < 0 || !(v & 0x80000000u)) return Push(L, Shift(v, -d));
  if (d >= 32) return Push(L, 0xFFFFFFFFu);
  // Fills the vacated top bits with ones: 0x80000000 by 4 gives 0x08000000 | 0xF0000000 =
  // 0xF8000000.
  return Push(L, uint32_t((v >> d) | ~(0xFFFFFFFFu >> d)));
}
uint32_t Rotate(uint32_t v, int64_t d) {
  // Also folds negative amounts: -1 becomes 31, so right by one is left by 31.
  d &= 31;
  return d == 0 ? v : (v << d) | (v >> (32 - d));
}
int Lrotate(lua_State* L) { return Push(L, Rotate(Arg(L, 1), Disp(L, 2))); }
int Rrotate(lua_State* L) { return Push(L, Rotate(Arg(L, 1), -Disp(L, 2))); }

void FieldArgs(lua_State* L, int fi, int* f, int* w) {
  int64_t field = int64_t(luaL_checknumber(L, fi));
  int64_t width = int64_t(luaL_optnumber(L, fi + 1, 1));
  luaL_argcheck(L, field >= 0, fi, "field cannot be negative");
  luaL_argcheck(L, width > 0, fi + 1, "width must be positive");
  if (field + width > 32) luaL_error(L, "trying to access non-existent bits");
  *f = int(field);
  *w = int(width);
}
// Width 32 is separate because 1u << 32 is undefined; width 8 gives 0xFF.
uint32_t Mask(int w) { return w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1); }

int Extract(lua_State* L) {
  uint32_t v = Arg(L, 1);
  int f, w;
  FieldArgs(L, 2, &f, &w);
  return Push(L, (v >> f) & Mask(w));
}
int Replace(lua_State* L) {
  uint32_t v = Arg(L, 1);
  uint32_t x = Arg(L, 2);
  int f, w;
  FieldArgs(L, 3, &f, &w);
  uint32_t m = Mask(w);
  // Masking x keeps its extra bits out of neighbouring fields: v 0xFFFF, x 0x12A, field 4, width 4
  // gives 0xFFAF.
  return Push(L, (v & ~(m << f)) | ((x & m) << f));
}

const luaL_Reg kFunctions[] = {
    {"arshift", Arshift}, {"band", Band},       {"bnot", Bnot},       {"bor", Bor},
    {"btest", Btest},     {"bxor", Bxor},       {"extract", Extract}, {"replace", Replace},
    {"lrotate", Lrotate}, {"lshift", Lshift},   {"rrotate", Rrotate}, {"rshift", Rshift},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace engine

extern "C" int luaopen_hs_bit32(lua_State* L) {
  // Sets the global bit32 and leaves its table on the stack as the result.
  luaL_register(L, "bit32", engine::kFunctions);
  return 1;
}
