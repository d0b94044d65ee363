#pragma once
// How the monitor's screens write the files the operator asks for: an
// existing file is replaced only when the operator says so (the save dialog
// itself does not ask, so the question comes once), and the bytes are
// written as they are.

#include <string>

class Prompter;

// True when `arquivo` does not exist or the operator agrees to replace it.
bool ConfirmaSubstituicao(Prompter& prompter, const std::string& arquivo);

// Writes `bytes` to `arquivo` unchanged, beside it first and renamed into
// place; a symlink or another account's file under the name is never
// written through. Throws when it cannot.
void GravaBytes(const std::string& arquivo, const std::string& bytes);
