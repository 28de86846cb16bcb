/*
 * Defines the GL function pointers and fills them through a loader the caller supplies. One macro
 * list generates both the definitions and the loading code, so they cannot drift apart. Load()
 * must succeed with a context current before the helpers below are called.
 */
#include "engine/render/GlApi.h"

namespace engine::gl {

#define HS_GL_DEFINE(type, name) type name = nullptr;
HS_GL_FUNCTIONS(HS_GL_DEFINE)
#undef HS_GL_DEFINE

namespace {
bool g_loaded = false;
bool g_es = false;
}  // namespace

bool Load(ProcLoader loader, const char** missing) {
  g_loaded = false;
// GetString is looked up as "glGetString". The first absent name ends the load, with Loaded()
// still false.
#define HS_GL_LOAD(type, name)                                     \
  name = reinterpret_cast<type>(loader("gl" #name));               \
  if (!name) {                                                     \
    if (missing) *missing = "gl" #name;                            \
    return false;                                                  \
  }
  HS_GL_FUNCTIONS(HS_GL_LOAD)
#undef HS_GL_LOAD
  g_loaded = true;
  return true;
}

bool Loaded() { return g_loaded; }
bool IsEs() { return g_es; }
void SetEs(bool es) { g_es = es; }

// For {3, 3, 2} the stride is 32 bytes and the offsets are 0, 12 and 24, into the buffer bound to
// GL_ARRAY_BUFFER.
void FloatAttributes(std::initializer_list<int> sizes) {
  GLsizei stride = 0;
  for (int n : sizes) stride += GLsizei(n * sizeof(float));
  GLuint index = 0;
  std::size_t offset = 0;
  for (int n : sizes) {
    EnableVertexAttribArray(index);
    VertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    offset += std::size_t(n) * sizeof(float);
    ++index;
  }
}

void LinearClampParameters() {
  // GL's default minifying filter needs mipmaps; without them the texture would be incomplete.
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace engine::gl
