/*
 * Uploads RGBA pixels into a new OpenGL texture, which the caller owns until app_texture_release
 * deletes it.
 */
#include "app/texture.h"

#include <GLFW/glfw3.h>

Texture app_texture_create(const unsigned char* rgba, int width, int height, int stride) {
  if (!rgba || width <= 0 || height <= 0) return Texture{};
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // OpenGL counts the row length in pixels, stride is in bytes: 4096 gives 1024. The reset to 0
  // below keeps it from skewing later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return Texture{id, width, height};
}

void app_texture_release(Texture& texture) {
  if (texture.id != 0) {
    GLuint id = texture.id;
    glDeleteTextures(1, &id);
  }
  // With the id back at 0, a second release deletes nothing.
  texture = Texture{};
}
