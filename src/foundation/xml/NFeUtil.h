#pragma once
// Reading the replies of the Zandor document-integration service (a JSON
// object per call) and the compressed documents that SEFAZ and Zandor return
// (a gzip file, Base64-encoded).

#include <cstddef>
#include <span>
#include <string>

// Most bytes one compressed document may inflate to. An NF-e of the largest
// item count stays far below it; past it the data is taken for a
// compression bomb and refused rather than inflated into memory.
inline constexpr std::size_t kLimiteDocumentoDescomprimido = 8 * 1024 * 1024;

// Base64 text of a gzip file back to the document's bytes, as they were
// compressed. Throws std::runtime_error when the data does not inflate
// ("ZLib Error (n)") or would inflate past `limite` bytes.
std::string DescomprimeDocumento(const std::string& xmlBase64,
                                 std::size_t limite = kLimiteDocumentoDescomprimido);

// A document's bytes as UTF-8 text, read in the encoding the document uses
// (see DecompressNfe).
std::string TextoDoDocumento(std::string bytes);

// Base64 text of a gzip file back to the document's text (UTF-8). Characters
// outside the Base64 alphabet, such as line breaks, are skipped. The inflated
// bytes keep the document's own encoding: UTF-8 stays as it is; a document
// that declares a single-byte code page, or whose bytes are not UTF-8, is read
// as Windows-1252. Throws std::runtime_error when the data does not inflate
// ("ZLib Error (n)" with zlib's return code) and when the document would
// inflate past kLimiteDocumentoDescomprimido.
std::string DecompressNfe(const std::string& xmlBase64);

// The reply record of the Zandor service: one text per member of the reply,
// named exactly as the member.
class TValorRetorno {
 public:
  const std::string& ID() const { return id_; }
  const std::string& chNFe() const { return chNFe_; }
  const std::string& dhRetorno() const { return dhRetorno_; }
  const std::string& nProt() const { return nProt_; }
  const std::string& cStat() const { return cStat_; }
  const std::string& xMotivo() const { return xMotivo_; }
  const std::string& xUrlDanfe() const { return xUrlDanfe_; }
  const std::string& nCFe() const { return nCFe_; }
  const std::string& nSerieSAT() const { return nSerieSAT_; }
  const std::string& Danfe() const { return danfe_; }
  const std::string& XmlCompactado() const { return xmlCompactado_; }

  void SetID(const std::string& v) { id_ = v; }
  void SetchNFe(const std::string& v) { chNFe_ = v; }
  void SetdhRetorno(const std::string& v) { dhRetorno_ = v; }
  void SetnProt(const std::string& v) { nProt_ = v; }
  void SetcStat(const std::string& v) { cStat_ = v; }
  void SetxMotivo(const std::string& v) { xMotivo_ = v; }
  void SetxUrlDanfe(const std::string& v) { xUrlDanfe_ = v; }
  void SetnCFe(const std::string& v) { nCFe_ = v; }
  void SetnSerieSAT(const std::string& v) { nSerieSAT_ = v; }
  void SetDanfe(const std::string& v) { danfe_ = v; }
  void SetXmlCompactado(const std::string& v) { xmlCompactado_ = v; }

  // The properties by name, in declaration order, for filling the record
  // from a reply.
  struct Propriedade {
    const char* nome;
    std::string TValorRetorno::*campo;
  };
  static std::span<const Propriedade> Propriedades();

 private:
  std::string id_, chNFe_, dhRetorno_, nProt_, cStat_, xMotivo_, xUrlDanfe_,
      nCFe_, nSerieSAT_, danfe_, xmlCompactado_;
};

// Fills `objeto` from the reply text: each member of the JSON object whose
// name equals a property's name (case matters) sets it, in document order. A
// string gives its content, a number its digits, true/false "true"/"false",
// an object or array the empty text; null and the string "null" leave the
// property as it was. Characters outside ASCII written directly in the text
// are folded to ASCII first (an accented letter loses its accent); "\u"
// escapes carry any character.
// Throws std::runtime_error for text that is not JSON, and "Invalid class
// typecast" for JSON that is not an object; `objeto` is then unchanged.
void JSonToObj(const std::string& valor, TValorRetorno& objeto);
