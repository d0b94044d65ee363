#pragma once
// Starting an outside program (the monitor's updater), behind a seam so that
// tests see the call instead of a process.

#include <string>
#include <vector>

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `programa` in a process of its own with these arguments, each
  // passed as it stands (no shell, no quoting); true when it started.
  virtual bool IniciaDestacado(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
};

class ProcessLauncherQt : public ProcessLauncher {
 public:
  bool IniciaDestacado(const std::string& programa, const std::vector<std::string>& argumentos) override;
};
