/* A host in plain C. In the sanitizer build, anything that its project leaks fails it. */
#include <tavrel/tavrel.h>

int main(void) {
  TavrelProject* project = qvVEVirtualVideoCreate();
  if (qvVEAddScene(project, qvVECreateScene(0, 1000000)) != 1) return 1;
  if (qvVEVirtualVideoDestory(project) != 1) return 2;
  return TAVREL_ERROR_KIND(qvVEVirtualVideoDestory(project)) == TAVREL_ERROR_BAD_ARGUMENT ? 0 : 3;
}
