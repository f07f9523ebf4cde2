/* Runs one command with its standard output and error sent to files, and
 * prints "MICROSECONDS KILOBYTES STATUS": the wall time from just before the
 * child is started to just after it has been reaped, its peak resident set
 * size (from wait4, as GNU time's %M), and its exit status (128 + signal when
 * a signal ended it). Nothing else runs between the two clock readings, so
 * the time is the program's own, not a shell's or a wrapper's.
 *   Usage: run_measured OUT ERR PROGRAM [ARGUMENT ...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s OUT ERR PROGRAM [ARGUMENT ...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child;
  int error = posix_spawnp(&child, argv[3], &files, NULL, argv + 3, environ);
  if (error != 0) {
    fprintf(stderr, "cannot start %s\n", argv[3]);
    return 2;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long micros = (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%lld %ld %d\n", micros, usage.ru_maxrss, code);
  return 0;
}
