/*
 * Has a scratch authority issue the company's PFX in a temporary folder, loads it and keeps the
 * result in a function-local static.
 */
#include "CertificadoBench.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "CertificadosTeste.h"
#include "foundation/xml/uVorquelCertificado.h"

const std::shared_ptr<TCertificado>& CertificadoEmpresa() {
  static const std::shared_ptr<TCertificado> certificado = [] {
    const auto pasta = std::filesystem::temp_directory_path() / "tezmo-bench-certificados";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    tezmo::test::AutoridadeTeste autoridade(pasta.string());
    const auto teste = autoridade.EmiteEmpresa("COMERCIAL TEZMO DE TESTE LTDA", "11222333000181");
    const auto carregado = Certificado(teste.pfx, teste.senha);
    // Deleted before the result is checked, so a failed load leaves no files behind; the throw
    // leaves the static unset and the next call tries again.
    std::filesystem::remove_all(pasta);
    if (!carregado.sucesso) throw std::runtime_error("certificado de teste: " + carregado.xMotivo);
    return carregado.valor;
  }();
  return certificado;
}
