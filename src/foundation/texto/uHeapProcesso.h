#pragma once
// The heap of a long-lived program. By default glibc gives the top of its
// heap back to the system as soon as some hundred kilobytes are free there
// and serves large blocks straight from the system, so a program that has
// built small documents for hours and then builds one of a thousand items
// faults every page of it in again, on every build. Each program calls
// MantemHeapDoProcesso() first thing in main: freed memory stays in the
// process for the next document (the resident size stays at the largest
// document's), blocks of up to 32 MB come from the heap, and small blocks
// freed are merged at once (no fast bins).

void MantemHeapDoProcesso();
