#include "monitor/uVisualizaXml.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>

#include "foundation/texto/uLiberaCom.h"
#include "monitor/interno/uLeituraXml.h"

namespace {

// Each tag, text or comment is a line of its own, indented by the depth of
// its element (the rich-text view does not add up nested margins).
const char* const kLinhasXsl[] = {
    R"x(<?xml version="1.0" encoding="UTF-8"?>)x",
    R"x(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)x",
    R"x(  <xsl:output method="html" encoding="UTF-8" indent="no"/>)x",
    R"x(  <xsl:template match="/">)x",
    R"x(    <html><head><style type="text/css">)x",
    R"x(      body { font-family: monospace; font-size: 10pt; background: #ffffff; })x",
    R"x(      div { margin-top: 0px; margin-bottom: 0px; })x",
    R"x(      span.m { color: #0000ff; })x",
    R"x(      span.n { color: #990000; })x",
    R"x(      span.an { color: #990000; })x",
    R"x(      span.av { color: #0000ff; })x",
    R"x(      span.t { color: #000000; font-weight: bold; })x",
    R"x(      span.c { color: #888888; })x",
    R"x(      span.pi { color: #0000ff; })x",
    R"x(    </style></head><body><xsl:apply-templates/></body></html>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template name="recuo">)x",
    R"x(    <xsl:attribute name="style">margin-left: <xsl:value-of select="count(ancestor::*) * 16"/>px</xsl:attribute>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template name="abre">)x",
    R"x(    <span class="m">&lt;</span><span class="n"><xsl:value-of select="name()"/></span>)x",
    R"x(    <xsl:apply-templates select="@*"/>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template name="fecha">)x",
    R"x(    <span class="m">&lt;/</span><span class="n"><xsl:value-of select="name()"/></span><span class="m">&gt;</span>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="processing-instruction()">)x",
    R"x(    <div><xsl:call-template name="recuo"/><span class="pi">&lt;?<xsl:value-of select="name()"/>)x",
    R"x(      <xsl:text> </xsl:text><xsl:value-of select="."/>?&gt;</span></div>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="comment()">)x",
    R"x(    <div><xsl:call-template name="recuo"/><span class="c">&lt;!--<xsl:value-of select="."/>--&gt;</span></div>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="@*">)x",
    R"x(    <xsl:text> </xsl:text><span class="an"><xsl:value-of select="name()"/></span>)x",
    R"x(    <span class="m">="</span><span class="av"><xsl:value-of select="."/></span><span class="m">"</span>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="text()">)x",
    R"x(    <xsl:if test="normalize-space(.) != ''">)x",
    R"x(      <div><xsl:call-template name="recuo"/><span class="t"><xsl:value-of select="."/></span></div>)x",
    R"x(    </xsl:if>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="*">)x",
    R"x(    <div><xsl:call-template name="recuo"/><xsl:call-template name="abre"/><span class="m">/&gt;</span></div>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="*[text() and not(*|comment()|processing-instruction())]">)x",
    R"x(    <div><xsl:call-template name="recuo"/><xsl:call-template name="abre"/><span class="m">&gt;</span>)x",
    R"x(      <span class="t"><xsl:value-of select="."/></span><xsl:call-template name="fecha"/></div>)x",
    R"x(  </xsl:template>)x",
    R"x(  <xsl:template match="*[*|comment()|processing-instruction()]" priority="20">)x",
    R"x(    <div><xsl:call-template name="recuo"/><xsl:call-template name="abre"/><span class="m">&gt;</span></div>)x",
    R"x(    <xsl:apply-templates select="node()"/>)x",
    R"x(    <div><xsl:call-template name="recuo"/><xsl:call-template name="fecha"/></div>)x",
    R"x(  </xsl:template>)x",
    R"x(</xsl:stylesheet>)x",
};

std::string MontaXsl() {
  std::string texto;
  for (const char* linha : kLinhasXsl) texto += std::string(linha) + "\r\n";
  return texto;
}

using LiberaEstilo = TLiberaCom<xsltFreeStylesheet>;
using LiberaContexto = TLiberaCom<xsltFreeTransformContext>;
using LiberaSeguranca = TLiberaCom<xsltFreeSecurityPrefs>;

std::string Escapa(const std::string& texto) {
  std::string saida;
  for (const char c : texto) {
    if (c == '<') saida += "&lt;";
    else if (c == '>') saida += "&gt;";
    else if (c == '&') saida += "&amp;";
    else saida += c;
  }
  return saida;
}

}  // namespace

const std::string& DefaultXsl() {
  static const std::string xsl = MontaXsl();
  return xsl;
}

std::string XmlParaHtml(const std::string& xml) {
  TPrimeiroErro erro;
  const TDocumentoXml documento = LeDocumentoXml(xml, erro);
  if (!documento) return "<html><body><p>XML inválido: " + Escapa(erro.mensagem) + "</p></body></html>";

  // The style sheet document belongs to the style sheet once parsed.
  TPrimeiroErro erroXsl;
  std::unique_ptr<xsltStylesheet, LiberaEstilo> estilo(
      xsltParseStylesheetDoc(LeDocumentoXml(DefaultXsl(), erroXsl).release()));
  if (!estilo) return {};
  std::unique_ptr<xsltSecurityPrefs, LiberaSeguranca> seguranca(xsltNewSecurityPrefs());
  for (const xsltSecurityOption opcao : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                         XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(seguranca.get(), opcao, xsltSecurityForbid);
  std::unique_ptr<xsltTransformContext, LiberaContexto> contexto(xsltNewTransformContext(estilo.get(), documento.get()));
  xsltSetCtxtSecurityPrefs(seguranca.get(), contexto.get());
  TDocumentoXml resultado(
      xsltApplyStylesheetUser(estilo.get(), documento.get(), nullptr, nullptr, nullptr, contexto.get()));
  if (!resultado) return {};
  xmlChar* html = nullptr;
  int tamanho = 0;
  if (xsltSaveResultToString(&html, &tamanho, resultado.get(), estilo.get()) != 0 || !html) return {};
  std::string texto(reinterpret_cast<const char*>(html), static_cast<std::size_t>(tamanho));
  xmlFree(html);
  return texto;
}

TVisualizadorXml::TVisualizadorXml(QWidget* pai) : QTextBrowser(pai) {
  setOpenLinks(false);
  setLineWrapMode(QTextEdit::NoWrap);
}

void TVisualizadorXml::SetXml(const std::string& xml) { setHtml(QString::fromStdString(XmlParaHtml(xml))); }
