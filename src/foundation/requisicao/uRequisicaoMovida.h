#pragma once
// The error of a guarded write that found its row moved by another writer
// (another program on the same database, an operator's statement): the
// inbox row no longer new when the intake takes it, the work row no longer
// in the state the write expects. The row belongs to whoever moved it: the
// caller leaves it as it is, says so in the log and never answers the ERP
// a failure for it.

#include <stdexcept>

class ERequisicaoMovida : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
