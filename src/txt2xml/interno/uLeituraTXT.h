#pragma once
// What the readers of both TXT layouts share: the state of one pass over the
// request lines, the field helpers, and the handlers of the records whose
// fields and targets are the same in layouts 3.10 and 4.00. The handlers are
// templates over the pass, so each layout instantiates them on its own
// document model; a layout's own table adds the records that differ.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTxtFramework.h"
#include "txt2xml/uRegraCopia.h"

// The reading's refusal of a group beyond its maximum.
inline std::string AlemDoMaximo(std::string_view grupo, int maximo) {
  return "grupo [" + std::string(grupo) + "] com mais ocorrências que o limite de [" + std::to_string(maximo) +
         "] do schema";
}

// The state of one pass: the auxiliary infNFe and the indexes through which
// child records find the entry a former record opened (-1: none yet).
template <class Inf>
struct TLeituraTXT {
  const TLayoutTxt& layout;
  Inf inf;
  int iLcItem = -1;       // the det the last 3000 added
  int iLcDI = -1;         // the DI the last 3001 added to the current item
  int iLcDetExport = -1;  // the detExport the last 3005 added to the current item
  int iLcVol = -1;        // the vol the last 5700 added
  int iLcPag = -1;        // the payment detail the last 6510 added (layout 4.00)

  std::string Campo(const std::string& linha, const char* nome) const {
    return RetornaValorCampo(layout, linha, nome, ';');
  }
  template <class G>
  void Le(const std::string& linha, const G& grupo,
          std::initializer_list<TCampoTxt<G>> campos) const {
    Preenche(layout, linha, grupo, campos);
  }
  // A new occurrence of the repeatable group `grupo` at the end of `lista`;
  // one beyond the group's maximum in the layout's schema
  // (foundation/txt/uGruposRepetidos.h) ends the reading.
  template <class Lista>
  auto Acrescenta(const Lista& lista, std::string_view grupo) const {
    if (const int maximo = MaximoDoGrupo(layout, grupo); lista.GetCount() >= maximo)
      throw std::runtime_error(AlemDoMaximo(grupo, maximo));
    return lista.Add();
  }
  // The current item; before the first 3000 the list refuses index -1 and
  // the reading ends.
  auto Item() const { return inf.Det().Get_Item(iLcItem); }
  auto Imposto() const { return Item().Imposto(); }
  auto ICMS() const { return Item().Imposto().ICMS(); }

  // Record 3000: a new current item, numbered from 1 in the order of the
  // records, whose DI and detExport indexes start again; its prod. The
  // volume index is left alone: volumes belong to transp, not to an item.
  auto AbreItem() {
    ++iLcItem;
    iLcDI = -1;
    iLcDetExport = -1;
    Acrescenta(inf.Det(), "det");
    const auto item = Item();
    item.SetNItem(std::to_string(iLcItem + 1));
    return item.Prod();
  }
};

template <class L>
using TRegistroTXT = void (*)(L&, const std::string&);
// Record id to handler; ids compare exactly.
template <class L>
using TRegistrosTXT = std::unordered_map<std::string, TRegistroTXT<L>>;

// NVE codes travel in one field joined by "##": each "##", left to right and
// without overlap, ends a code; empty codes are kept. More codes than the
// group's `maximo` end the reading.
template <class Lista>
void LeNVE(const std::string& valor, const Lista& nve, int maximo) {
  if (valor.empty()) return;
  if (CodigosDoCampo(valor) > static_cast<std::size_t>(maximo)) throw std::runtime_error(AlemDoMaximo("NVE", maximo));
  std::string separado;
  for (size_t i = 0; i < valor.size(); ++i) {
    if (valor[i] == '#' && i + 1 < valor.size() && valor[i + 1] == '#') {
      separado += ';';
      ++i;
    } else {
      separado += valor[i];
    }
  }
  int codigos = 1;
  for (char c : separado) codigos += c == ';';
  for (int posicao = 1; posicao <= codigos; ++posicao) {
    nve.Add(SeparaCampos(separado, posicao, ';'));
  }
}

// A number of more than 11 characters is a CNPJ, any other a CPF.
template <class G>
void LeCnpjOuCpf(const G& grupo, const std::string& numero) {
  if (numero.size() > 11) {
    grupo.SetCNPJ(numero);
  } else {
    grupo.SetCPF(numero);
  }
}

template <class L, class E>
void LeEndereco(const L& l, const std::string& linha, const E& endereco) {
  using G = E;
  l.Le(linha, endereco,
       {CAMPO("xLgr", XLgr), CAMPO("nro", Nro), CAMPO("xCpl", XCpl), CAMPO("xBairro", XBairro),
        CAMPO("cMun", CMun), CAMPO("xMun", XMun), CAMPO("UF", UF), CAMPO("CEP", CEP),
        CAMPO("cPais", CPais), CAMPO("xPais", XPais), CAMPO("fone", Fone)});
}

// The address fields of a pick-up or delivery place, with its identification
// kept whole in CNPJ (the builder tells CNPJ and CPF apart).
template <class L, class P>
void LeLocal(const L& l, const std::string& linha, const P& local) {
  using G = P;
  l.Le(linha, local,
       {CAMPO("CNPJ_CPF", CNPJ), CAMPO("xLgr", XLgr), CAMPO("nro", Nro), CAMPO("xCpl", XCpl),
        CAMPO("xBairro", XBairro), CAMPO("cMun", CMun), CAMPO("xMun", XMun), CAMPO("UF", UF)});
}
