/* Finds the program's top-level window on an X server and closes it the way a
 * window manager would.
 *   x11_probe wait TITLE SECONDS   prints "<id> <width>x<height> <instance>.<class>"
 *   x11_probe close ID             sends WM_DELETE_WINDOW to the window
 *   x11_probe clipboard SECONDS    waits for an owner of the CLIPBOARD selection,
 *                                  asks it for UTF8_STRING and prints the bytes */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Uses the monotonic clock, so setting the system time can't stretch or cut a wait. The nanosecond
   part may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2. */
static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (now.tv_nsec - start->tv_nsec) / 1e9;
}

/* One conversion request; 1 with the text printed, 0 when the owner refused or
 * did not answer within the time left. */
static int read_clipboard(Display* d, Window me, Atom clip, Atom utf8, Atom prop,
                          const struct timespec* start, double limit) {
  XConvertSelection(d, clip, utf8, prop, me, CurrentTime);
  XFlush(d);
  for (;;) {
    /* XNextEvent blocks on an empty queue, so it is called only while XPending reports events;
       otherwise the time limit below might never be checked. */
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != SelectionNotify || ev.xselection.selection != clip) continue;
      /* An owner refuses a conversion by answering with no property. */
      if (ev.xselection.property == None) return 0;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = NULL;
      /* The length counts 32-bit units, so 1 << 20 reads up to 4 MiB. True deletes the property
         once it has been read to its end. */
      if (XGetWindowProperty(d, me, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                             &after, &data) != Success)
        return 0;
      /* A reply of another type, such as the INCR notice that starts a piecewise transfer, counts
         as a refusal. */
      int ok = type == utf8 && format == 8;
      if (ok) fwrite(data, 1, count, stdout);
      if (data) XFree(data);
      return ok;
    }
    if (seconds_since(start) > limit) return 0;
    usleep(20000);
  }
}

/* Depth-first search for an exact title, a window before its children. It descends the whole tree
   because a window manager may put the program's window inside a frame of its own. Returns 0 when
   nothing matches. */
static Window find_titled(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *kids = NULL;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find_titled(d, kids[i], title);
    if (kids) XFree(kids);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x11_probe: no display\n");
    return 2;
  }
  if (strcmp(argv[1], "wait") == 0 && argc >= 4) {
    double limit = atof(argv[3]);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      Window w = find_titled(d, DefaultRootWindow(d), argv[2]);
      XWindowAttributes attr;
      /* A window can carry its title before it is on screen; IsViewable also requires its
         ancestors to be mapped. */
      if (w && XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) {
        XClassHint hint = {0};
        XGetClassHint(d, w, &hint);
        printf("%lu %dx%d %s.%s\n", (unsigned long)w, attr.width, attr.height,
               hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return 0;
      }
      clock_gettime(CLOCK_MONOTONIC, &now);
      /* Tested after the search, so a limit of 0 still looks once. */
      if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > limit) break;
      usleep(50000);
    }
    fprintf(stderr, "x11_probe: no window titled \"%s\"\n", argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "close") == 0) {
    /* Decimal, as "wait" prints the id. */
    Window w = (Window)strtoul(argv[2], NULL, 10);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    /* With an empty event mask the server delivers the event to the client that created the
       window. */
    XSendEvent(d, w, False, NoEventMask, &ev);
    /* Without this the request could still sit in Xlib's buffer when the process exits. Success
       doesn't mean that the window has closed. */
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "clipboard") == 0) {
    double limit = atof(argv[2]);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    /* Never mapped; it only gives the owner a place to store the converted text. */
    Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clip = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom prop = XInternAtom(d, "X11_PROBE_CLIPBOARD", False);
    /* Both loops share one start and limit, so a refusal is retried only within the time that
       remains. */
    while (seconds_since(&start) <= limit) {
      if (XGetSelectionOwner(d, clip) != None && read_clipboard(d, me, clip, utf8, prop, &start, limit))
        return 0;
      usleep(50000);
    }
    fprintf(stderr, "x11_probe: no text on the clipboard\n");
    return 1;
  }
  return 2;
}
