#pragma once
// A memory figure of a running process, in KB, as /proc/<pid>/status gives
// it ("VmRSS", "VmHWM"). Throws std::runtime_error when the process is gone.

#include <sys/types.h>

#include <string>

long CampoKb(pid_t pid, const std::string& campo);
