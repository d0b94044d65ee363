#include "foundation/config/uSenhaProtegida.h"

#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uArquivoSeguro.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uPastaPrograma.h"

namespace {

constexpr size_t kTamanhoChave = 32;  // AES-256
constexpr size_t kTamanhoNonce = 12;
constexpr size_t kTamanhoTag = 16;
// The file holds the key in Base64 and a line end: anything much longer is not a key.
constexpr size_t kTamanhoMaximoArquivoChave = 1024;

// The key, wiped from memory when it goes out of scope.
struct TChave {
  std::array<unsigned char, kTamanhoChave> bytes{};
  ~TChave() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using TContexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Base64(const unsigned char* dados, size_t tamanho) {
  std::string saida(4 * ((tamanho + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()), dados,
                                static_cast<int>(tamanho));
  saida.resize(static_cast<size_t>(n));
  return saida;
}

// Strict Base64: whole groups of four, the standard alphabet, "=" padding only
// at the end. False for anything else.
bool DeBase64(const std::string& texto, std::string& saida) {
  if (texto.empty() || texto.size() % 4 != 0) return false;
  size_t preenchimento = 0;
  for (size_t i = 0; i < texto.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c == '=') {
      if (i + 2 < texto.size()) return false;
      ++preenchimento;
    } else if (preenchimento > 0 || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                      (c >= '0' && c <= '9') || c == '+' || c == '/')) {
      return false;
    }
  }
  saida.assign(texto.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                reinterpret_cast<const unsigned char*>(texto.data()),
                                static_cast<int>(texto.size()));
  if (n < 0) return false;
  saida.resize(static_cast<size_t>(n) - preenchimento);
  return true;
}

std::string ErroArquivo(const std::string& acao, const std::string& arquivo) {
  return "Não foi possível " + acao + " o arquivo de chave das senhas " + arquivo + ": " +
         std::strerror(errno);
}

// The user besides the running one whose key file this run accepts: the
// service's, once a set-up run as root gave it the key (PreparaChaveSenha).
struct TDonoChaveAceito {
  std::optional<uid_t> uid;
};

bool DonoAceito(uid_t dono) {
  const std::optional<uid_t>& servico = TContextoPrograma::Atual().Parte<TDonoChaveAceito>().uid;
  return dono == geteuid() || (geteuid() == 0 && servico && dono == *servico);
}

// The key file as opened, refused unless it is a regular file (not a
// symlink) of the running user that no one else may read or write: a key
// others can read no longer protects anything.
TArquivoLido AbreArquivoChave(const std::string& arquivo) {
  TArquivoLido aberto;
  try {
    aberto = AbreArquivoSeguro(arquivo);
  } catch (const EArquivoSeguro& erro) {
    throw ESenhaProtegida("O arquivo de chave das senhas não pode ser usado - " + std::string(erro.what()) +
                          " (só o próprio arquivo, do usuário deste programa e com chmod 600, é aceito)");
  }
  if (!DonoAceito(aberto.dados.st_uid))
    throw ESenhaProtegida("O arquivo de chave das senhas " + arquivo +
                          " pertence a outro usuário: ele deve ser do usuário deste programa (chown), com chmod 600");
  if ((aberto.dados.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(aberto.dados.st_mode & 07777));
    throw ESenhaProtegida("O arquivo de chave das senhas " + arquivo + " tem permissões para outros usuários (" +
                          modo + "): corrija com chmod 600 " + arquivo);
  }
  return aberto;
}

// Reads the key file. False when it does not exist; throws when it exists
// but cannot be used or does not hold a key.
bool LeChave(const std::string& arquivo, TChave& chave) {
  struct stat info {};
  if (lstat(arquivo.c_str(), &info) != 0 && errno == ENOENT) return false;
  const TArquivoLido aberto = AbreArquivoChave(arquivo);
  std::string texto;
  try {
    texto = LeArquivoAberto(aberto, arquivo, kTamanhoMaximoArquivoChave);
  } catch (const EArquivoSeguro&) {
    throw ESenhaProtegida("O arquivo de chave das senhas " + arquivo + " não contém uma chave válida");
  }
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r' || texto.back() == ' '))
    texto.pop_back();
  std::string bytes;
  const bool valida = DeBase64(texto, bytes) && bytes.size() == kTamanhoChave;
  OPENSSL_cleanse(texto.data(), texto.size());
  if (valida) std::memcpy(chave.bytes.data(), bytes.data(), kTamanhoChave);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!valida) throw ESenhaProtegida("O arquivo de chave das senhas " + arquivo + " não contém uma chave válida");
  return true;
}

// Makes a new key file, owner-only. It is written in full under another name
// and linked into place, so two programs making it at once end up sharing
// the one that got there first, and an existing key is never replaced.
void CriaChave(const std::string& arquivo) {
  TChave nova;
  if (RAND_bytes(nova.bytes.data(), static_cast<int>(nova.bytes.size())) != 1)
    throw ESenhaProtegida("Não foi possível gerar a chave das senhas");
  std::string texto = Base64(nova.bytes.data(), nova.bytes.size()) + "\n";

  std::string temporario = arquivo + ".XXXXXX";
  const int fd = mkstemp(temporario.data());
  if (fd < 0) throw ESenhaProtegida(ErroArquivo("criar", arquivo));
  bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
            write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) &&
            fsync(fd) == 0;
  OPENSSL_cleanse(texto.data(), texto.size());
  ok = (close(fd) == 0) && ok;
  ok = ok && (link(temporario.c_str(), arquivo.c_str()) == 0 || errno == EEXIST);
  const std::string mensagem = ok ? "" : ErroArquivo("criar", arquivo);
  unlink(temporario.c_str());
  if (!ok) throw ESenhaProtegida(mensagem);
}

// The associated data of a place: each of its texts preceded by its length
// (four bytes, most significant first), so no two places give the same bytes.
std::string DadosAssociados(const TLugarSenha& lugar) {
  std::string dados;
  for (const std::string* parte : {&lugar.origem, &lugar.registro, &lugar.campo}) {
    const auto tamanho = static_cast<std::uint32_t>(parte->size());
    for (int deslocamento = 24; deslocamento >= 0; deslocamento -= 8)
      dados += static_cast<char>((tamanho >> deslocamento) & 0xff);
    dados += *parte;
  }
  return dados;
}

// The key of the installation; made first when `cria` and there is none.
// Without a key file and without `cria`, nothing.
bool ChaveDaInstalacao(TChave& chave, bool cria) {
  const std::string arquivo = ArquivoChaveSenha();
  if (LeChave(arquivo, chave)) return true;
  if (!cria) return false;
  CriaChave(arquivo);
  if (!LeChave(arquivo, chave)) throw ESenhaProtegida(ErroArquivo("ler", arquivo));
  return true;
}

// Base64 of nonce | ciphertext | tag of `senha`, with `associados` authenticated.
std::string Cifra(const std::string& senha, const std::string& associados) {
  TChave chave;
  ChaveDaInstalacao(chave, true);
  std::string pacote(kTamanhoNonce + senha.size() + kTamanhoTag, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(pacote.data());
  auto* cifrado = nonce + kTamanhoNonce;
  auto* tag = cifrado + senha.size();
  if (RAND_bytes(nonce, static_cast<int>(kTamanhoNonce)) != 1)
    throw ESenhaProtegida("Não foi possível gerar o nonce da senha protegida");

  TContexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, fim = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.bytes.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(associados.data()),
                        static_cast<int>(associados.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), cifrado, &n, reinterpret_cast<const unsigned char*>(senha.data()),
                        static_cast<int>(senha.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), cifrado + n, &fim) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTamanhoTag), tag) == 1;
  if (!ok) throw ESenhaProtegida("Não foi possível proteger a senha");
  return Base64(nonce, pacote.size());
}

// The password of a protected value after its marker, or nothing when it
// does not decrypt with `associados` (another place, a damaged value,
// another installation's key). Throws when the value is not one at all or
// there is no key.
std::optional<std::string> Decifra(const std::string& base64, const std::string& associados) {
  std::string pacote;
  if (!DeBase64(base64, pacote) || pacote.size() < kTamanhoNonce + kTamanhoTag)
    throw ESenhaProtegida("Senha protegida em formato inválido: o valor gravado está danificado");

  const std::string arquivo = ArquivoChaveSenha();
  TChave chave;
  if (!ChaveDaInstalacao(chave, false))
    throw ESenhaProtegida("Senha protegida sem chave: o arquivo de chave das senhas " + arquivo +
                          " não existe (copie-o da instalação onde a senha foi gravada, ou indique-o em " +
                          kVariavelArquivoChave + ")");

  const auto* nonce = reinterpret_cast<const unsigned char*>(pacote.data());
  const auto* cifrado = nonce + kTamanhoNonce;
  const size_t tamanho = pacote.size() - kTamanhoNonce - kTamanhoTag;
  auto* tag = const_cast<unsigned char*>(cifrado + tamanho);
  std::string senha(tamanho, '\0');
  auto* claro = reinterpret_cast<unsigned char*>(senha.data());

  TContexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, fim = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.bytes.data(), nonce) == 1 &&
      (associados.empty() ||
       EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(associados.data()),
                         static_cast<int>(associados.size())) == 1) &&
      EVP_DecryptUpdate(ctx.get(), claro, &n, cifrado, static_cast<int>(tamanho)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTamanhoTag), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), claro + n, &fim) == 1;
  if (!ok) {
    OPENSSL_cleanse(senha.data(), senha.size());
    return std::nullopt;
  }
  return senha;
}

// The password of a value bound to `lugar`, or nothing when it was bound
// elsewhere (or does not decrypt at all).
std::optional<std::string> DecifraNoLugar(const std::string& armazenada, const TLugarSenha& lugar) {
  return Decifra(armazenada.substr(std::strlen(kMarcaSenhaNoLugar)), DadosAssociados(lugar));
}

}  // namespace

std::string TLugarSenha::Descricao() const {
  if (origem == kArquivoConexao) return "da seção " + registro + " de " + origem;
  return "de " + origem + "." + campo + ", empresa " + registro;
}

TLugarSenha LugarSenhaEmpresa(const std::string& coluna, const std::string& cnpj, const std::string& idServer,
                              const std::string& idInstancia) {
  return {"QZEV_EMPRESAS", FormataEmissor(cnpj, idServer, idInstancia), coluna};
}

TLugarSenha LugarSenhaConexao(const std::string& secao) { return {kArquivoConexao, secao, "Senha"}; }

std::string ArquivoChaveSenha() {
  const char* definido = std::getenv(kVariavelArquivoChave);
  if (definido && *definido) return definido;
  return PastaPrograma() + "TezmoNFe.chave";
}

bool PreparaChaveSenha(const std::optional<TUsuarioChave>& servico) {
  if (servico) TContextoPrograma::Atual().Parte<TDonoChaveAceito>().uid = servico->uid;
  const std::string arquivo = ArquivoChaveSenha();
  TChave chave;
  const bool criada = !LeChave(arquivo, chave);
  if (criada) ChaveDaInstalacao(chave, true);
  if (!servico) return criada;
  const TArquivoLido aberto = AbreArquivoChave(arquivo);
  if (aberto.dados.st_uid != servico->uid && fchown(aberto.fd.Fd(), servico->uid, servico->gid) != 0)
    throw ESenhaProtegida(ErroArquivo("entregar ao usuário do serviço", arquivo));
  return criada;
}

bool EhSenhaProtegida(const std::string& armazenada) {
  return armazenada.rfind(kMarcaSenhaProtegida, 0) == 0;
}

bool EhSenhaSemLugar(const std::string& armazenada) {
  return EhSenhaProtegida(armazenada) && armazenada.rfind(kMarcaSenhaNoLugar, 0) != 0;
}

std::string ProtegeSenha(const std::string& senha, const TLugarSenha& lugar) {
  if (senha.empty()) return "";
  return kMarcaSenhaNoLugar + Cifra(senha, DadosAssociados(lugar));
}

std::string RevelaSenha(const std::string& armazenada, const TLugarSenha& lugar) {
  if (!EhSenhaProtegida(armazenada)) return armazenada;
  if (EhSenhaSemLugar(armazenada)) {
    std::optional<std::string> senha = Decifra(armazenada.substr(std::strlen(kMarcaSenhaProtegida)), "");
    if (senha) return *senha;
    throw ESenhaProtegida("Senha protegida " + lugar.Descricao() + " não confere com a chave das senhas " +
                          ArquivoChaveSenha() +
                          ": o valor está danificado ou foi protegido com a chave de outra instalação");
  }
  std::optional<std::string> senha = DecifraNoLugar(armazenada, lugar);
  if (senha) return *senha;
  throw ESenhaProtegida("Senha protegida " + lugar.Descricao() +
                        " recusada: o valor não foi protegido para este lugar (copiado de outra coluna, seção ou "
                        "empresa), está danificado ou foi protegido com a chave de outra instalação (" +
                        ArquivoChaveSenha() + "); informe a senha de novo");
}

std::string SenhaNoLugar(const std::string& armazenada, const TLugarSenha& anterior, const TLugarSenha& lugar) {
  if (!EhSenhaProtegida(armazenada) || EhSenhaSemLugar(armazenada))
    return ProtegeSenha(RevelaSenha(armazenada, lugar), lugar);
  if (DecifraNoLugar(armazenada, lugar)) return armazenada;
  return ProtegeSenha(RevelaSenha(armazenada, anterior), lugar);
}
