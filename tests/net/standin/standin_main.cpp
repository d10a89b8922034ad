// vd_standin_server [--host 127.0.0.1] [--port 8080] [--google]: the stand-in
// server for trying two copies of the program against each other. Stops on
// Ctrl+C.
//
// --google turns Google sign-in on. The Google page is never fetched; what a
// sign-in's poll answers is set from outside with
//   curl -d '{"status": "done", "name": "salma"}' http://127.0.0.1:8080/standin/google
// taking {"ticket"?, "status", "email", "name", "error"}: status "pending",
// "done" (signs in to the account `name`, made when missing), "signup" or
// "linked" (with `email`) or "error" (with `error`); without "ticket" it
// applies to every sign-in still pending.
//   curl -d '{"silent": true, "delay_ms": 2000}' http://127.0.0.1:8080/standin/voices
// makes the AI voices answer with a sound of no samples, two seconds late.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/standin/standin.h"

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8080;
  bool google = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--host") == 0) {
      host = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--port") == 0) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--google") == 0) {
      google = true;
    } else {
      std::fprintf(stderr, "usage: %s [--host ADDRESS] [--port N] [--google]\n", argv[0]);
      return 2;
    }
  }
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "port out of range: %d\n", port);
    return 2;
  }

  // The signals are waited for here, so the server's threads must not take them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Standin standin;
  if (!standin_start(standin, host, port)) {
    std::fprintf(stderr, "can't listen on %s port %d\n", host.c_str(), port);
    return 1;
  }
  standin_set_google(standin, google);
  std::printf("Stand-in server on %s (type that as the server address; Ctrl+C stops)\n", standin.url.c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop_signals, &signal);
  standin_stop(standin);
  return 0;
}
