#pragma once
// INI text files as the programs' connection file uses them: "[SECTION]"
// lines open a section, "Key=Value" lines follow. Section and key names match
// without regard to letter case, blanks around keys and values are dropped,
// lines may end in LF or CR LF, and ";" starts a comment line. When a section
// or key appears twice, the first one counts.

#include <string>
#include <vector>

class TIniFile {
 public:
  // Reads the file; a missing or unreadable file reads as an empty one.
  explicit TIniFile(std::string nomeArquivo);

  const std::string& NomeArquivo() const { return nomeArquivo_; }

  // The value of the key, or `padrao` when the section or key is missing.
  std::string ReadString(const std::string& secao, const std::string& chave,
                         const std::string& padrao = "") const;

  // The names of the file's sections, in file order, as written.
  std::vector<std::string> Secoes() const;

  // Sets the key (adding the section or key when missing) and rewrites the
  // file at once, keeping every other line as it was. The file is replaced
  // whole, so a reader never sees it half written. Throws std::runtime_error
  // when the file cannot be written, std::invalid_argument when a name or
  // the value holds a line break.
  void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);

 private:
  struct TLinha {
    std::string texto;   // the line as it stands in the file, without its end
    std::string secao;   // for a section line: its name
    std::string chave;   // for a key line: its name and value, trimmed
    std::string valor;
    bool ehSecao = false;
    bool ehChave = false;
  };

  // Index of the first line of the section's header, or -1.
  int AchaSecao(const std::string& secao) const;
  // Index of the first line of the key inside the section starting at
  // `inicio` (its header), or -1.
  int AchaChave(int inicio, const std::string& chave) const;
  void Grava() const;

  std::string nomeArquivo_;
  std::vector<TLinha> linhas_;
};
