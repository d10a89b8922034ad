// Linked into the program only in the checked build (sanitizers on).
#include <dlfcn.h>

// The GL driver (Mesa and its LLVM) and the X libraries may keep allocations
// until the process ends; they are theirs, not ours, so the leak check at exit
// leaves them out.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libGLX_mesa.so\n"
         "leak:libGLX.so\n"
         "leak:libGL.so\n"
         "leak:libGLdispatch.so\n"
         "leak:_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libX11.so\n"
         "leak:libxcb\n";
}

// Libraries stay loaded, so a leak inside one is reported with its name; the
// frames of an unloaded library have none and no suppression could match them.
extern "C" int dlclose(void*) { return 0; }
