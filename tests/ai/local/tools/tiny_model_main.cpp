// Writes the tiny test model (and optionally its picture projector), for
// comparisons with llama.cpp's own command-line tools:
//   tiny_model MODEL.gguf [--template turn|none] [--seed N] [--projector FILE.gguf]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/local/tools/tiny_model.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODEL.gguf [--template turn|none] [--seed N] [--projector FILE.gguf]\n", argv[0]);
    return 2;
  }
  TinyModelOptions o;
  std::string projector;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--template")) {
      o.chat_template = std::strcmp(argv[i + 1], "none") ? TinyTemplate::Turn : TinyTemplate::None;
    } else if (!std::strcmp(argv[i], "--seed")) {
      o.seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (!std::strcmp(argv[i], "--projector")) {
      projector = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::string error;
  if (!tiny_model_write(argv[1], o, &error) || (!projector.empty() && !tiny_projector_write(projector, o.seed, &error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
