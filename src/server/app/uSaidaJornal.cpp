#include "server/app/uSaidaJornal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

bool SaidaEhJornal() {
  const char* fluxo = std::getenv("JOURNAL_STREAM");
  if (!fluxo || !*fluxo) return false;
  unsigned long long dispositivo = 0, inode = 0;
  if (std::sscanf(fluxo, "%llu:%llu", &dispositivo, &inode) != 2) return false;
  // The variable is inherited: a child whose output went elsewhere is not
  // writing to the journal.
  struct stat saida {};
  return fstat(1, &saida) == 0 && saida.st_dev == dispositivo && saida.st_ino == inode;
}

std::string PrioridadeJornal(bool critico) { return critico ? "<6>" : "<7>"; }
