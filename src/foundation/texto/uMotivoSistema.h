#pragma once
// The system's reason for a failed call on a file or folder, as the log
// says it. Under a systemd service a write the unit does not allow fails
// as any other refusal would ("Read-only file system", "Permission
// denied"): the reason then names the unit's setting that allows it.

#include <string>

// strerror(`erro`), and for EROFS and EACCES while systemd runs the program
// (INVOCATION_ID or JOURNAL_STREAM set) what to change in the unit.
std::string MotivoDoSistema(int erro);
