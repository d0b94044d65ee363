#pragma once
// The TXT file of a received document as the ERP imports it from a
// company's entry folder: named from the access key, the date and the time
// ("<key>_yyyymmdd_hhnnss_env.txt"), in Windows-1252 with CR LF after every
// line, the last included.

#include <string>
#include <vector>

#include "foundation/texto/uDataHora.h"

namespace xml2txt {

// "<chave>_yyyymmdd_hhnnss" + sufixo. A key that is not 44 digits raises
// std::invalid_argument: it must never become part of a path.
std::string NomeArquivoEntrada(const std::string& chave, TDateTime quando, const std::string& sufixo = "_env.txt");

// UTF-8 text in Windows-1252. A character the code page cannot hold becomes
// its plain letter when it is a Latin letter with a mark (a combining mark
// alone is dropped), a dash or a blank when it is one, and "?" otherwise;
// the rest of the text is kept.
std::string TextoAnsiAproximado(const std::string& utf8);

// The lines as the file holds them: each converted as above and ended by
// CR LF.
std::string ConteudoArquivoEntrada(const std::vector<std::string>& linhas);

// Writes the lines into `pasta` under NomeArquivoEntrada(chave, quando) and
// returns the file's full name. A bad key raises std::invalid_argument
// before anything is written; a file that cannot be written raises
// std::runtime_error and leaves no partial file behind: the file appears
// under its name only when complete.
std::string GravaArquivoEntrada(const std::string& pasta, const std::string& chave,
                                const std::vector<std::string>& linhas, TDateTime quando);

// The same for bytes written as they are, under NomeArquivoEntrada(chave,
// quando, sufixo) (the XML copy of a received document: "_env.xml").
std::string GravaConteudoEntrada(const std::string& pasta, const std::string& chave, const std::string& conteudo,
                                 TDateTime quando, const std::string& sufixo);

}  // namespace xml2txt
