/* Starts a program and waits until the middle of the screen shows the
 * page's background colour (magenta, #ff00ff): the first paint of the page.
 * Prints the milliseconds from the start and the program's peak resident
 * memory at that moment (VmHWM, in kilobytes), then ends the program.
 * Both sides of a comparison are measured the same way.
 *   Usage: first_paint_probe X Y COMMAND [ARGS...]   (DISPLAY must be set) */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static long peak_kb(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  long kb = -1;
  if (!f) return -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s X Y COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    /* What the program prints is not the probe's output. */
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  const int side = 16;
  int seen = 0;
  while (now_ms() - start < 20000) {
    XImage* image = XGetImage(display, root, x, y, side, side, AllPlanes, ZPixmap);
    int magenta = 0;
    if (image) {
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) magenta += XGetPixel(image, i, j) == 0xff00ff;
      XDestroyImage(image);
    }
    if (magenta == side * side) {
      seen = 1;
      break;
    }
    if (waitpid(child, NULL, WNOHANG) == child) break;
    usleep(1000);
  }
  const double elapsed = now_ms() - start;
  const long kb = peak_kb(child);
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  if (!seen) {
    fprintf(stderr, "the page never showed\n");
    return 1;
  }
  printf("%.1f %ld\n", elapsed, kb);
  return 0;
}
