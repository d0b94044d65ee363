/*
 * Keeps the catalogue of request kinds in two lists tied by tipoKind: descriptors, with the words
 * and services of a kind, and types, with its reader and steps. One Registra adds the steps of a
 * kind already described; the other adds a descriptor and its steps together. Conflicts raise
 * logic_error, so a wrong registration stops at once instead of leaving a word with two meanings.
 * Lookups go through DoTipoKind.
 */
#include "server/tipos/uTipoRequisicao.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

void RecusaSegundaLinha(const TCatalogoPexo& catalogo, const std::string& tipoKind) {
  if (catalogo.DoTipoKind(tipoKind)) throw std::logic_error("Tipo de requisição registrado duas vezes: " + tipoKind);
}

}  // namespace

void TCatalogoPexo::Registra(TTipoRequisicao tipo) {
  if (!DescritorDoTipoKind(tipo.tipoKind, descritores))
    throw std::logic_error("Tipo de requisição sem descritor: " + tipo.tipoKind);
  RecusaSegundaLinha(*this, tipo.tipoKind);
  tipos.push_back(std::move(tipo));
}

void TCatalogoPexo::Registra(TDescritorTipoRequisicao descritor, TTipoRequisicao tipo) {
  if (DescritorDoTipoKind(descritor.tipoKind, descritores))
    throw std::logic_error("Tipo de requisição já descrito: " + descritor.tipoKind);
  // The row writer and the monitor read the start from the table every
  // program knows, where such a kind is not.
  if (descritor.inicio != TSituacaoRequisicao::srRecebida)
    throw std::logic_error("Tipo de requisição só do servidor com outro início: " + descritor.tipoKind);
  // Each word is compared with those after it. Both halves must be unique within the kind: two
  // different words for the same service are refused too.
  for (auto nova = descritor.palavras.begin(); nova != descritor.palavras.end(); ++nova)
    for (auto outra = std::next(nova); outra != descritor.palavras.end(); ++outra)
      if (outra->palavra == nova->palavra || outra->servico == nova->servico)
        throw std::logic_error("Palavra de requisição repetida: " + nova->palavra + " (" + descritor.tipoKind + ")");
  // The same rule against the kinds already described, so a word or a service leads to one kind
  // only.
  for (const TPalavraServico& nova : descritor.palavras)
    for (const TDescritorTipoRequisicao& outro : descritores)
      for (const TPalavraServico& palavra : outro.palavras)
        if (palavra.palavra == nova.palavra || palavra.servico == nova.servico)
          throw std::logic_error("Palavra de requisição de dois tipos: " + nova.palavra + " (" + outro.tipoKind + ")");
  // The descriptor's kind replaces whatever the caller put in tipo, so the two lists cannot
  // disagree.
  tipo.tipoKind = descritor.tipoKind;
  RecusaSegundaLinha(*this, tipo.tipoKind);
  // Both insertions come after the last check: a refused kind leaves neither list changed.
  descritores.push_back(std::move(descritor));
  tipos.push_back(std::move(tipo));
}

const TTipoRequisicao* TCatalogoPexo::DoTipoKind(const std::string& tipoKind) const {
  const auto it = std::find_if(tipos.begin(), tipos.end(),
                               [&](const TTipoRequisicao& tipo) { return tipo.tipoKind == tipoKind; });
  return it == tipos.end() ? nullptr : &*it;
}

TTipoRequisicao& TCatalogoPexo::Tipo(const std::string& tipoKind) {
  // The cast is sound because this method is not const, so the element found is not const either.
  if (const TTipoRequisicao* tipo = DoTipoKind(tipoKind)) return const_cast<TTipoRequisicao&>(*tipo);
  throw std::out_of_range("Tipo de requisição fora do catálogo: " + tipoKind);
}

std::string TCatalogoPexo::TiposAceitos() const {
  std::string aceitos;
  for (const TDescritorTipoRequisicao& descritor : descritores) {
    const TTipoRequisicao* tipo = DoTipoKind(descritor.tipoKind);
    // A kind without a reader, such as the older cancellation, cannot take a request's text and is
    // not listed.
    if (!tipo || !tipo->leitor) continue;
    for (const TPalavraServico& palavra : descritor.palavras) aceitos += (aceitos.empty() ? "" : ", ") + palavra.palavra;
  }
  return aceitos;
}
