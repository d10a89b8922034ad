/* Where the ink is in a rectangle of a binary PPM (P6, 8-bit) screenshot.
 *   ppm_box SHOT X0 Y0 X1 Y1 [THRESHOLD [OTHER]]
 * prints "X0 Y0 X1 Y1" (inclusive) around the pixels of [X0,X1) x [Y0,Y1) whose
 * channels differ by more than THRESHOLD (default 40) from the rectangle's
 * top-left pixel, or from the same pixel of the shot OTHER when given; prints
 * "none" when no pixel does. Exit 2 on a bad file or rectangle. */
#include <stdio.h>
#include <stdlib.h>

typedef struct {
  int w, h;
  unsigned char* px;
} Shot;

static int read_shot(const char* path, Shot* s) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  int max = 0;
  int ok = fscanf(f, "P6 %d %d %d", &s->w, &s->h, &max) == 3 && max == 255 && s->w > 0 && s->h > 0 &&
           fgetc(f) != EOF;
  if (ok) {
    size_t n = (size_t)s->w * s->h * 3;
    s->px = malloc(n);
    ok = s->px && fread(s->px, 1, n, f) == n;
  }
  fclose(f);
  return ok;
}

static int differs(const unsigned char* a, const unsigned char* b, int threshold) {
  for (int c = 0; c < 3; ++c)
    if (abs(a[c] - b[c]) > threshold) return 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 6 || argc > 8) {
    fprintf(stderr, "usage: ppm_box SHOT X0 Y0 X1 Y1 [THRESHOLD [OTHER]]\n");
    return 2;
  }
  Shot shot = {0}, other = {0};
  if (!read_shot(argv[1], &shot)) {
    fprintf(stderr, "ppm_box: can't read %s\n", argv[1]);
    return 2;
  }
  const int x0 = atoi(argv[2]), y0 = atoi(argv[3]), x1 = atoi(argv[4]), y1 = atoi(argv[5]);
  const int threshold = argc > 6 ? atoi(argv[6]) : 40;
  if (x0 < 0 || y0 < 0 || x1 > shot.w || y1 > shot.h || x0 >= x1 || y0 >= y1) {
    fprintf(stderr, "ppm_box: rectangle outside the %dx%d shot\n", shot.w, shot.h);
    return 2;
  }
  if (argc > 7 && (!read_shot(argv[7], &other) || other.w != shot.w || other.h != shot.h)) {
    fprintf(stderr, "ppm_box: can't read %s or its size differs\n", argv[7]);
    return 2;
  }
  const unsigned char* corner = shot.px + ((size_t)y0 * shot.w + x0) * 3;
  int bx0 = x1, by0 = y1, bx1 = -1, by1 = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t at = ((size_t)y * shot.w + x) * 3;
      if (!differs(shot.px + at, other.px ? other.px + at : corner, threshold)) continue;
      if (x < bx0) bx0 = x;
      if (x > bx1) bx1 = x;
      if (y < by0) by0 = y;
      if (y > by1) by1 = y;
    }
  if (bx1 < 0)
    printf("none\n");
  else
    printf("%d %d %d %d\n", bx0, by0, bx1, by1);
  free(shot.px);
  free(other.px);
  return 0;
}
