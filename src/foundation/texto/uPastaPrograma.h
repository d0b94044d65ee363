#pragma once
// The folder of the running program file: the connection file, the Log and
// Work folders and the key file of protected passwords live there. The
// programs the Debian package installs (in kPastaProgramasPacote, a folder
// of the system's) keep their connection file in kPastaConfiguracaoPacote
// and the rest in kPastaDadosPacote instead.

#include <string>

inline constexpr const char* kPastaProgramasPacote = "/usr/lib/tezmo-nfe/";
inline constexpr const char* kPastaConfiguracaoPacote = "/etc/tezmo-nfe/";
inline constexpr const char* kPastaDadosPacote = "/var/lib/tezmo-nfe/";

// The folder of the running executable, ending in "/" (kPastaDadosPacote
// for the package's programs).
std::string PastaPrograma();

// The folder of the connection file: the program folder, or
// kPastaConfiguracaoPacote for the package's programs.
std::string PastaConfiguracao();

// Makes every later PastaPrograma() answer `pasta` (a trailing "/" is added
// when missing). Used where one process stands in for a program installed
// elsewhere: the demo and the tests.
void DefinePastaPrograma(const std::string& pasta);

// A path of the program's own files (the connection file's database file
// and folders): an absolute one as it is, a relative one taken inside the
// program folder, whatever the current folder is. Empty stays empty.
std::string CaminhoNaPastaPrograma(const std::string& caminho);
