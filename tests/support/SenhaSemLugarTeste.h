#pragma once
// A password in the protected form written before values were bound to
// their place: "enc:" + Base64(nonce | ciphertext | tag), AES-256-GCM with
// the installation's key file and no associated data. The programs no
// longer write it; tests make it to show that such values are still read
// and get bound. Header-only: for tests that link the configuration floor
// (and with it OpenSSL).

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "TestSupport.h"

namespace tezmo::test {

// `senha` in the unbound form, with the key of the file `arquivoChave`
// (Base64 of 32 bytes and a line end, as the programs write it).
inline std::string SenhaSemLugar(const std::string& senha, const std::string& arquivoChave) {
  std::string base64 = LeArquivo(arquivoChave);
  while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r')) base64.pop_back();
  unsigned char chave[48];
  if (base64.size() != 44 || EVP_DecodeBlock(chave, reinterpret_cast<const unsigned char*>(base64.data()), 44) != 33)
    throw std::runtime_error("not a key file: " + arquivoChave);

  std::string pacote(12 + senha.size() + 16, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(pacote.data());
  auto* cifrado = nonce + 12;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, fim = 0;
  if (RAND_bytes(nonce, 12) != 1 || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cifrado, &n, reinterpret_cast<const unsigned char*>(senha.data()),
                        static_cast<int>(senha.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), cifrado + n, &fim) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, cifrado + senha.size()) != 1)
    throw std::runtime_error("the unbound form could not be made");
  std::string saida(4 * ((pacote.size() + 2) / 3), '\0');
  saida.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()), nonce,
                                                    static_cast<int>(pacote.size()))));
  return "enc:" + saida;
}

}  // namespace tezmo::test
