#pragma once
// The server's standard output as systemd's journal reads it. Under a unit
// whose output is the journal, systemd names that stream in JOURNAL_STREAM
// ("device:inode"); each line may then begin with its syslog priority
// ("<7>"), which the journal takes as the line's priority and drops.

#include <string>

// True when standard output is the stream JOURNAL_STREAM names.
bool SaidaEhJornal();

// The priority prefix of an event line: "<6>" (info) for an event the
// daily log keeps too, "<7>" (debug) for the others (the tick's
// "Verificando requisição").
std::string PrioridadeJornal(bool critico);
