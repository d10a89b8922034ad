#include <stdio.h>
/* a comment
   over lines */
int main(int argc, char** argv) {
  const char* s = "a \" // b";
  return 0x1F + 2.5e3f;
}
