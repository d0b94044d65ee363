#pragma once
// The two moves of every TXT-to-NF-e builder, written as tables over the
// string properties of a document-model type:
// - the reader takes a record's fields by name into a group of the auxiliary
//   document (every field, empty ones included);
// - the builder copies a group of the auxiliary document into the new one,
//   element by element, each element either always (an empty value gives an
//   empty element) or only when its value is not empty.
// Elements are made in the order of the table, and the document writes a
// parent's children in the order they were made, so a builder table in
// schema order gives the schema's order whatever the order of the TXT.
//
// Tables name the type once, as `G` in the scope of the macros:
//   { using G = IXMLICMS00;
//     Preenche(layout, linha, icms, {CAMPO("orig", Orig), CAMPO("vFPC", VFCP)});
//     Copia(aux, novo, {SEMPRE(Orig), SE_PREENCHIDO(PFCP)}); }

#include <initializer_list>
#include <string>
#include <type_traits>

#include "foundation/txt/uTxtFramework.h"

template <class G>
using TSetterTexto = void (G::*)(const std::string&) const;
template <class G>
using TGetterTexto = std::string (G::*)() const;

// A field of a TXT record and the property it sets.
template <class G>
struct TCampoTxt {
  const char* nome;
  TSetterTexto<G> set;
};

enum class TRegraCopia { Sempre, SePreenchido };

// An element of a group and whether it is written always or when not empty.
template <class G>
struct TElementoCopia {
  TGetterTexto<G> get;
  TSetterTexto<G> set;
  TRegraCopia regra;
};

// Sets each named field of `linha` (read with RetornaValorCampo and ";") on
// `grupo`, in table order.
template <class G>
void Preenche(const TLayoutTxt& layout, const std::string& linha, const G& grupo,
              std::initializer_list<TCampoTxt<G>> campos) {
  const TRegistroTxt registro(layout, linha, ';');
  for (const auto& campo : campos) {
    (grupo.*campo.set)(registro.Valor(campo.nome));
  }
}

// Copies the table's elements of `de` into `para`, in table order.
template <class G>
void Copia(const G& de, const G& para, std::initializer_list<TElementoCopia<G>> elementos) {
  for (const auto& elemento : elementos) {
    std::string valor = (de.*elemento.get)();
    if (elemento.regra == TRegraCopia::Sempre || !valor.empty()) {
      (para.*elemento.set)(valor);
    }
  }
}

// The handle type of a document-model expression, for `using G = ...` in
// code shared by the models of both layouts.
#define TIPO_DE(expressao) std::remove_cvref_t<decltype(expressao)>

#define CAMPO(nome, Prop) \
  TCampoTxt<G> { nome, &G::Set##Prop }
#define SEMPRE(Prop) \
  TElementoCopia<G> { &G::Prop, &G::Set##Prop, TRegraCopia::Sempre }
#define SE_PREENCHIDO(Prop) \
  TElementoCopia<G> { &G::Prop, &G::Set##Prop, TRegraCopia::SePreenchido }
