/* A TCP listener on 127.0.0.1 that takes every connection and never answers:
 * a server that has stopped responding.
 *   silent_listener   prints "port <n>", then "accepted" for each connection
 * After SIGUSR1 it sends every connection "HTTP/1.1 100 Continue" responses,
 * one a millisecond, without ever ending the answer: a client stays busy
 * reading it for as long as the listener runs. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static volatile sig_atomic_t chatter = 0;
static void start_chatter(int sig) {
  (void)sig;
  chatter = 1;
}

int main(void) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGUSR1, start_chatter);
  int server = socket(AF_INET, SOCK_STREAM, 0);
  if (server < 0) return 1;
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0; /* the system picks */
  socklen_t len = sizeof addr;
  if (bind(server, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(server, 16) != 0 ||
      getsockname(server, (struct sockaddr*)&addr, &len) != 0)
    return 1;
  printf("port %d\n", ntohs(addr.sin_port));
  fflush(stdout);
  int clients[64];
  int count = 0;
  static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
  for (;;) {
    struct pollfd p = {server, POLLIN, 0};
    if (poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) {
      int client = accept(server, NULL, NULL);
      if (client >= 0) {
        /* Kept open and unread until the process ends. */
        if (count < 64) clients[count++] = client;
        printf("accepted\n");
        fflush(stdout);
      }
    }
    if (chatter)
      for (int i = 0; i < count; ++i)
        if (clients[i] >= 0 && send(clients[i], kContinue, sizeof kContinue - 1, MSG_DONTWAIT) < 0) {
          close(clients[i]);
          clients[i] = -1;
        }
  }
}
