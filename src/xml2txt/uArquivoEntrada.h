#pragma once
// The TXT file of a received document as the ERP imports it from a
// company's entry folder: named from the access key, the date and the time
// ("<key>_yyyymmdd_hhnnss_env.txt"), in Windows-1252 with CR LF after every
// line, the last included. Every file is written under another name, synced
// (the file and its folder) and renamed into place, so the ERP, which
// imports every TXT of the folder, never sees half a file. The folder is
// shared with the ERP, so each file is created as a new name through the
// folder's descriptor (foundation/texto/uArquivoSeguro.h: a planted symlink
// or another account's file is never written through), with mode 0640: the
// ERP reads it through the folder's group.

#include <functional>
#include <optional>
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
// under its name only when complete (written as that name plus ".tmp"
// first; what a kill leaves of it is removed by ConcluiEntregasInterrompidas).
std::string GravaArquivoEntrada(const std::string& pasta, const std::string& chave,
                                const std::vector<std::string>& linhas, TDateTime quando);

// The same for bytes written as they are, under NomeArquivoEntrada(chave,
// quando, sufixo) (the XML copy of a received document: "_env.xml").
std::string GravaConteudoEntrada(const std::string& pasta, const std::string& chave, const std::string& conteudo,
                                 TDateTime quando, const std::string& sufixo);

// The steps of a delivery, as an observer sees them (the tests stop a pass
// at one of them as a kill would). `arquivo` is the file concerned; for
// Registrado, the access key.
enum class TPassoEntrega {
  Gravando,    // one more block of a prepared file is written; it is not complete yet
  Preparado,   // a prepared file is complete and synced under its prepared name
  Registrado,  // the register holds the document as delivered; its files are still prepared
  Publicado,   // a file is under its own name, the folder synced
};
using TObservadorEntrega = std::function<void(TPassoEntrega passo, const std::string& arquivo)>;

// What a prepared file's name adds to the name it will have.
inline constexpr const char* kSufixoPreparado = ".entrega.tmp";

// The files of one received document on their way into an entry folder,
// delivered once. The register of received documents decides: the files
// are prepared (complete and synced, under a name the ERP does not import),
// the register is marked, then they are renamed to their names:
//   TEntregaEntrada entrega(pasta, chave, Now());
//   entrega.Prepara("_env.xml", xml);  // the XML copy first
//   entrega.Prepara("_env.txt", txt);  // the TXT, which the ERP imports, last
//   ... mark the register in one statement ...
//   entrega.Publica();
// A pass cut short at any point leaves prepared files at most, which
// ConcluiEntregasInterrompidas settles by the register at the next pass.
class TEntregaEntrada {
 public:
  // A bad key raises std::invalid_argument.
  TEntregaEntrada(std::string pasta, std::string chave, TDateTime quando, TObservadorEntrega observador = {});

  // Writes the bytes as NomeArquivoEntrada(chave, quando, sufixo) plus
  // kSufixoPreparado, synced with its folder. A failure raises
  // std::runtime_error and removes that file.
  void Prepara(const std::string& sufixo, const std::string& conteudo);
  // Renames the prepared files to their names in the order prepared,
  // syncing the folder after each, and returns their full names. A failure
  // raises std::runtime_error and leaves the rest prepared.
  std::vector<std::string> Publica();
  // Removes the prepared files (a delivery given up before the register
  // was marked).
  void Descarta() noexcept;

 private:
  std::string pasta_;
  std::string chave_;
  TDateTime quando_;
  TObservadorEntrega observador_;
  std::vector<std::string> preparados_;  // final names, in order
};

// Whether the register holds a key as delivered: true, false (not yet), or
// nullopt when the key is not one of the register's owner (another company
// sharing the folder; its own pass settles it).
using TConsultaEntregue = std::function<std::optional<bool>(const std::string& chave)>;

// A leftover of a one-step write (GravaArquivoEntrada, GravaConteudoEntrada)
// is removed once it has not changed for this long: younger, it may be
// another program's write still going on.
inline constexpr int kSegundosSobraGravacao = 600;

// Settles what passes cut short left in `pasta`, at the start of a pass: a
// prepared file whose key `entregue` says delivered is renamed to its name
// (the other files before the TXT), one it says not delivered is removed;
// a one-step write's leftover is removed as said above. Returns how many
// files were renamed. A folder that does not exist holds nothing to settle;
// a file that cannot be renamed or removed raises std::runtime_error.
int ConcluiEntregasInterrompidas(const std::string& pasta, const TConsultaEntregue& entregue);

}  // namespace xml2txt
