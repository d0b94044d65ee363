#include "foundation/texto/uHeapProcesso.h"

#include <malloc.h>

void MantemHeapDoProcesso() {
  // Setting either value also ends glibc's own adjustment of both.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc allows
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);  // given back only past this much free at the top
}
