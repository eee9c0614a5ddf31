/* Starts one program and watches its window from outside, the way a user
 * sees it: it captures the window's pixels from the X server over and over
 * and reports, in milliseconds after exec,
 *   mapped   the program's top-level window is mapped,
 *   first    the first frame holding more than a handful of colours,
 *   settled  the frame that then stays byte for byte the same for the settle time,
 * and the proportional memory (PSS) of the program and all its descendants
 * once settled. The program and its descendants are stopped afterwards.
 * One JSON object on standard output; null for what was never reached.
 * --save writes the settled frame as a PPM image, to see what was measured.
 *   frame_watch [--settle-ms N] [--timeout-ms N] [--save file.ppm] -- program [arguments...] */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The menu bar and window frame carry text of their own; only what lies
 * below them says whether the page has been drawn. */
enum { skipped_rows = 64, blank_colours = 16, max_descendants = 256 };

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int x_failed;
static int ignore_x_error(Display *display, XErrorEvent *error) {
  (void)display, (void)error;
  x_failed = 1;
  return 0;
}

static long window_pid(Display *display, Window window) {
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char *data = NULL;
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                         &data) == Success && data && count == 1)
    pid = (long)*(unsigned long *)data;
  if (data) XFree(data);
  return pid;
}

static int parent_of(pid_t pid) {
  char path[64], text[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *file = fopen(path, "r");
  if (!file) return -1;
  size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = '\0';
  char *end = strrchr(text, ')');
  int parent = -1;
  if (end) sscanf(end + 2, "%*c %d", &parent);
  return parent;
}

/* The program itself or anything it started (a wrapper such as perf or strace). */
static int started_by(long pid, pid_t child) {
  for (int hops = 0; pid > 1 && hops < 16; hops++, pid = parent_of((pid_t)pid))
    if (pid == child) return 1;
  return 0;
}

/* The first top-level window of the program that the server reports mapped. */
static Window wait_for_map(Display *display, pid_t pid, double deadline) {
  int fd = ConnectionNumber(display);
  while (now_ms() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && started_by(window_pid(display, event.xmap.window), pid)) return event.xmap.window;
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    struct timeval wait = {0, 2000};
    select(fd + 1, &ready, NULL, NULL, &wait);
  }
  return 0;
}

typedef struct {
  XImage *image;
  XShmSegmentInfo shm;
  int width, height;
} Capture;

static void capture_free(Display *display, Capture *capture) {
  if (!capture->image) return;
  XShmDetach(display, &capture->shm);
  XDestroyImage(capture->image);
  shmdt(capture->shm.shmaddr);
  capture->image = NULL;
}

static int capture_window(Display *display, Window window, Capture *capture) {
  XWindowAttributes attributes;
  x_failed = 0;
  if (!XGetWindowAttributes(display, window, &attributes) || x_failed) return 0;
  if (!capture->image || capture->width != attributes.width || capture->height != attributes.height) {
    capture_free(display, capture);
    capture->image = XShmCreateImage(display, attributes.visual, (unsigned)attributes.depth, ZPixmap, NULL,
                                     &capture->shm, (unsigned)attributes.width, (unsigned)attributes.height);
    if (!capture->image) return 0;
    capture->shm.shmid = shmget(IPC_PRIVATE, (size_t)capture->image->bytes_per_line * capture->image->height,
                                IPC_CREAT | 0600);
    capture->shm.shmaddr = capture->image->data = shmat(capture->shm.shmid, NULL, 0);
    capture->shm.readOnly = False;
    XShmAttach(display, &capture->shm);
    shmctl(capture->shm.shmid, IPC_RMID, NULL);  /* gone once both sides detach */
    capture->width = attributes.width;
    capture->height = attributes.height;
  }
  x_failed = 0;
  Status done = XShmGetImage(display, window, capture->image, 0, 0, AllPlanes);
  XSync(display, False);
  return done && !x_failed;
}

static uint64_t frame_hash(const Capture *capture) {
  const uint64_t *words = (const uint64_t *)capture->image->data;
  size_t count = (size_t)capture->image->bytes_per_line * capture->height / 8;
  uint64_t hash = 1469598103934665603ULL;
  for (size_t i = 0; i < count; i++) hash = (hash ^ words[i]) * 1099511628211ULL;
  return hash;
}

/* More than a handful of distinct colours below the window's own bars. */
static int holds_page(const Capture *capture) {
  uint32_t seen[blank_colours];
  int count = 0;
  uint32_t previous = 0xffffffff;
  for (int y = skipped_rows; y < capture->height; y++) {
    const uint32_t *row = (const uint32_t *)(capture->image->data + (size_t)y * capture->image->bytes_per_line);
    for (int x = 0; x < capture->width; x++) {
      uint32_t colour = row[x] & 0xffffff;
      if (colour == previous) continue;
      previous = colour;
      int known = 0;
      for (int i = 0; i < count && !known; i++) known = seen[i] == colour;
      if (known) continue;
      if (count == blank_colours) return 1;
      seen[count++] = colour;
    }
  }
  return 0;
}

static void save_frame(const Capture *capture, const char *path) {
  FILE *file = fopen(path, "wb");
  if (!file) return;
  fprintf(file, "P6\n%d %d\n255\n", capture->width, capture->height);
  for (int y = 0; y < capture->height; y++) {
    const uint32_t *row = (const uint32_t *)(capture->image->data + (size_t)y * capture->image->bytes_per_line);
    for (int x = 0; x < capture->width; x++) {
      unsigned char rgb[3] = {(unsigned char)(row[x] >> 16), (unsigned char)(row[x] >> 8), (unsigned char)row[x]};
      fwrite(rgb, 1, 3, file);
    }
  }
  fclose(file);
}

/* The root and every process below it, root first. */
static int descendants(pid_t root, pid_t *tree) {
  pid_t all[32768], parents[32768];
  int known = 0;
  DIR *proc = opendir("/proc");
  for (struct dirent *entry; proc && (entry = readdir(proc)) && known < 32768;) {
    pid_t pid = (pid_t)atoi(entry->d_name);
    if (pid <= 0) continue;
    all[known] = pid;
    parents[known++] = parent_of(pid);
  }
  if (proc) closedir(proc);
  int count = 0;
  tree[count++] = root;
  for (int grown = 1; grown;) {
    grown = 0;
    for (int i = 0; i < known && count < max_descendants; i++) {
      int inside = 0, below = 0;
      for (int j = 0; j < count; j++) {
        inside |= tree[j] == all[i];
        below |= tree[j] == parents[i];
      }
      if (below && !inside) tree[count++] = all[i], grown = 1;
    }
  }
  return count;
}

static long pss_kib(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE *file = fopen(path, "r");
  long kib = 0;
  if (!file) return 0;
  while (fgets(line, sizeof line, file))
    if (sscanf(line, "Pss: %ld kB", &kib) == 1) break;
  fclose(file);
  return kib;
}

static int gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

/* SIGTERM first, then SIGKILL for whatever is still there after two seconds. */
static void stop_all(pid_t child, const pid_t *tree, int count) {
  kill(child, SIGTERM);
  double deadline = now_ms() + 2000;
  int status, reaped = 0;
  while (now_ms() < deadline) {
    if (!reaped) reaped = waitpid(child, &status, WNOHANG) == child;
    int left = !reaped;
    for (int i = 1; i < count; i++) left |= !gone(tree[i]);
    if (!left) return;
    usleep(10000);
  }
  for (int i = 1; i < count; i++) kill(tree[i], SIGKILL);
  if (!reaped) kill(child, SIGKILL), waitpid(child, &status, 0);
}

static void print_ms(const char *name, double value, const char *after) {
  if (value < 0) printf("\"%s\":null%s", name, after);
  else printf("\"%s\":%.1f%s", name, value, after);
}

int main(int argc, char **argv) {
  double settle = 500, timeout = 20000;
  const char *save = NULL;
  int first_arg = 1;
  for (; first_arg < argc && strcmp(argv[first_arg], "--") != 0; first_arg += 2) {
    if (first_arg + 1 >= argc) break;
    if (strcmp(argv[first_arg], "--settle-ms") == 0) settle = atof(argv[first_arg + 1]);
    else if (strcmp(argv[first_arg], "--timeout-ms") == 0) timeout = atof(argv[first_arg + 1]);
    else if (strcmp(argv[first_arg], "--save") == 0) save = argv[first_arg + 1];
    else break;
  }
  if (first_arg + 1 >= argc || strcmp(argv[first_arg], "--") != 0) {
    fprintf(stderr, "usage: frame_watch [--settle-ms N] [--timeout-ms N] [--save file.ppm] -- program [arguments...]\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) {
    fprintf(stderr, "frame_watch: no X display with shared-memory images\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_error);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  double exec_at = now_ms(), deadline = exec_at + timeout;
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[first_arg + 1], argv + first_arg + 1);
    _exit(127);
  }
  double mapped = -1, first = -1, settled = -1, changed = -1;
  long pss = -1;
  Window window = wait_for_map(display, child, deadline);
  if (window) mapped = now_ms() - exec_at;
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);

  Capture capture = {0};
  uint64_t last = 0;
  while (window && now_ms() < deadline) {
    if (!capture_window(display, window, &capture)) {
      usleep(2000);
      continue;
    }
    double at = now_ms() - exec_at;
    uint64_t hash = frame_hash(&capture);
    if (changed < 0 || hash != last) {
      last = hash;
      changed = at;
      if (first < 0 && holds_page(&capture)) first = at;
    } else if (first >= 0 && at - changed >= settle) {
      settled = changed;
      if (save) save_frame(&capture, save);
      break;
    }
  }
  capture_free(display, &capture);

  pid_t tree[max_descendants];
  int count = descendants(child, tree);
  if (settled >= 0) {
    pss = 0;
    for (int i = 0; i < count; i++) pss += pss_kib(tree[i]);
  }
  stop_all(child, tree, count);
  XCloseDisplay(display);

  printf("{");
  print_ms("mapped_ms", mapped, ",");
  print_ms("first_ms", first, ",");
  print_ms("settled_ms", settled, ",");
  if (pss < 0) printf("\"pss_kib\":null}\n");
  else printf("\"pss_kib\":%ld}\n", pss);
  return 0;
}
