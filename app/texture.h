// OpenGL textures made from RGBA pixels; main thread only (the window's context).
#pragma once

struct Texture {
  unsigned int id = 0;
  int width = 0;
  int height = 0;
};

// Linear filtering, clamped to the edge; the texture binding that was current
// is restored. An empty Texture when there are no pixels or a size is 0 or less.
Texture app_texture_create(const unsigned char* rgba, int width, int height, int stride);
// Deletes the texture when its id is not 0 and clears the record.
void app_texture_release(Texture& texture);
