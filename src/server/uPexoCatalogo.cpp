#include "uPexoCatalogo.h"

// Each request parser and operation of the server is added here, one line
// each (see uPexoCatalogo.h); a step left empty is not part of this build.
TCatalogoPexo CatalogoPexo() {
  TCatalogoPexo c;
  return c;
}
