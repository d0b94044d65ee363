#pragma once
// The folder of the running program file: the connection file, the Log and
// Work folders and the key file of protected passwords live there.

#include <string>

// The folder of the running executable, ending in "/".
std::string PastaPrograma();

// Makes every later PastaPrograma() answer `pasta` (a trailing "/" is added
// when missing). Used where one process stands in for a program installed
// elsewhere: the demo and the tests.
void DefinePastaPrograma(const std::string& pasta);
