/* The in-process peer of the HTTP fetch benchmarks (bench/http_fetch_bench.cpp):
 * COUNT fetches of URL through libcurl's easy interface, one after the other,
 * each with a handle and a connection of its own and HTTP/1.0 as ours, into a
 * callback that only counts the bytes, receiving up to RECEIVE_BUFFER bytes at
 * a time as our sockets do (libcurl's default is 16 KiB). Prints
 * "seconds bytes" for the loop; exits with 1 when a fetch fails or answers
 * other than 200.
 * Built and run by scripts/compare-http-fetch.
 * Usage: http_fetch_curl URL COUNT */
#include <curl/curl.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Our sockets' receive buffer (SOCKET_BUFFER_SIZE in
 * src/retrieval/network/async_socket.h). */
#define RECEIVE_BUFFER 65536L

static size_t count_bytes(char *data, size_t size, size_t items, void *total) {
  (void)data;
  *(size_t *)total += size * items;
  return size * items;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s URL COUNT\n", argv[0]);
    return 2;
  }
  const long count = atol(argv[2]);
  size_t bytes = 0;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const double start = now();
  for (long i = 0; i < count; ++i) {
    CURL *easy = curl_easy_init();
    long status = 0;
    curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, count_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER);
    CURLcode result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK || status != 200) {
      fprintf(stderr, "fetch %ld of %s: %s, status %ld\n", i + 1, argv[1], curl_easy_strerror(result),
              status);
      return 1;
    }
  }
  const double seconds = now() - start;
  curl_global_cleanup();
  printf("%.6f %zu\n", seconds, bytes);
  return 0;
}
