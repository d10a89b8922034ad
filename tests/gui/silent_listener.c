/* A TCP listener on 127.0.0.1 that takes every connection and never answers:
 * a server that has stopped responding.
 *   silent_listener   prints "port <n>", then "accepted" for each connection */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(void) {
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
  for (;;) {
    int client = accept(server, NULL, NULL);
    if (client < 0) continue;
    /* Kept open and unread until the process ends. */
    printf("accepted\n");
    fflush(stdout);
  }
}
