/* Turns pictures, videos and music into an MP4. It needs no display. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "timeline.h"

/* Starts at 0 and is posted once, when the export has returned; that is how export_to tells the
   reporting thread to stop. */
static sem_t export_ended;

/* The export blocks its caller, so a second thread reports on it. */
static void* show_progress(void* project) {
  const struct timespec interval = {.tv_nsec = 200 * 1000 * 1000};
  /* Fails at once while nothing is posted, so the loop goes on printing about five times a second. */
  while (sem_trywait(&export_ended) != 0) {
    fprintf(stderr, "\rExporting %3d%%", qvVEEditProgress(project));
    nanosleep(&interval, NULL);
  }
  fprintf(stderr, "\rExporting %3d%%\n", qvVEEditProgress(project));
  return NULL;
}

/* Codes not handled here print nothing; export_to still reports the failed result. The leading
   newline steps off the progress line. */
static void explain_failure(int code, const char* path) {
  if (path) {
    fprintf(stderr, "\nCannot use %s\n", path);
  } else if (code == TAVREL_NOTIFY_OUTPUT_SETUP || code == TAVREL_NOTIFY_WRITE) {
    fprintf(stderr, "\nCannot write the output file\n");
  }
}

static int export_to(TavrelProject* project, const char* path) {
  CHECK(qvVESetOutPath(project, path));
  CHECK(qvVESetVideoBitrate(project, 6000));
  CHECK(qvVESetErrorNotifyCB(project, explain_failure));

  pthread_t reporter;
  /* Progress is optional: if either call fails, the export runs without it. The CHECKs above come
     first, so no early return leaves the thread running. */
  const int reporting = sem_init(&export_ended, 0, 0) == 0 &&
                        pthread_create(&reporter, NULL, show_progress, project) == 0;
  const int result = qvVEEditMedia(project);
  if (reporting) {
    /* Must come before the join, which would otherwise wait for ever. */
    sem_post(&export_ended);
    pthread_join(reporter, NULL);
  }
  return succeeded(result, "The export");
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[1], "-o") != 0) {
    fprintf(stderr, "Usage: slideshow -o OUTPUT.mp4 FILE...\n");
    return EXIT_FAILURE;
  }
  const char* output = argv[2];

  TavrelProject* project = qvVEVirtualVideoCreate();
  if (!created(project, "a project")) return EXIT_FAILURE;
  const int done = build_timeline(project, argv + 3, argc - 3) && export_to(project, output);
  /* Closing stands first in the condition so that the project is destroyed even when building or
     exporting failed. */
  if (!succeeded(qvVEVirtualVideoDestory(project), "Closing") || !done) return EXIT_FAILURE;

  puts(output);
  return EXIT_SUCCESS;
}
