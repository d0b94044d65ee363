#include "foundation/texto/uHeapProcesso.h"

#include <malloc.h>

void MantemHeapDoProcesso() {
  // Setting either value also ends glibc's own adjustment of both.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc allows
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);  // given back only past this much free at the top
  // No fast bins: small blocks freed are merged with their free neighbours
  // at once instead of piling up until a large request makes glibc walk and
  // merge them all, a walk over memory long out of the cache that grew with
  // the document (a 990-item document cost 1.4-1.6 times as much per item
  // as a 100-item one; without fast bins 1.0-1.2 times).
  mallopt(M_MXFAST, 0);
}
