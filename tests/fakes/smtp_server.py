#!/usr/bin/python3
"""An SMTP server on loopback for the tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a port chosen by the system and writes that port,
once it accepts connections, into the file named by --porta. Every message
it takes is kept in --pasta as N.eml (the data as received), N.json (the
envelope, how the session authenticated, and the message as Python's own
e-mail parser reads it: decoded headers, the text body, the attachments'
names and types) and N-K.anexo (the decoded bytes of attachment K).

Modes: "plain" (no TLS), "starttls" (TLS after STARTTLS, required before
MAIL), "starttls-opcional" (STARTTLS offered, a session may go on without
it, as many LAN servers do) and "tls" (TLS from the first byte). With --usuario, AUTH PLAIN and
LOGIN are offered (also without TLS) and only that user with the password
of --senha is taken; a session that does not authenticate may still send.
Every AUTH attempt is appended to --pasta/auth.log as the login and whether
it was taken (the password is never written).

Connections are numbered in the order they are accepted; each N.json names
the one its message came over ("sessao"). Two ways a kept connection ends
as real servers end them: with --mensagens-por-sessao, the MAIL that follows
that many messages on one connection is answered 421 and the connection
closed; SIGUSR1 closes every open connection, and --pasta/fechadas appears
once they are all gone. With --recusa-mensagem K, the K-th message whose
data arrives is answered 451 and not kept; its connection's number is
appended to --pasta/recusadas.log.

As real servers do, RCPT TO a mailbox named by --caixa-inexistente (the
option may repeat) is answered 550 and the address appended to
--pasta/caixas-recusadas.log; the other recipients are taken. With
--continuacoes-recusa N that 550 comes as N "550-" continuation lines
before its last "550 " one, as a server may send a long reason. A
line of the message longer than 998 characters (1,000 with its CR LF, the
limit of RFC 5321) gets the message refused with 500 and not kept.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Guarda:
    def __init__(self, pasta, mensagens_por_sessao, recusa_mensagem, caixas_inexistentes,
                 continuacoes_recusa):
        self.pasta = pasta
        self.caixas_inexistentes = {c.lower() for c in caixas_inexistentes}
        self.continuacoes_recusa = continuacoes_recusa
        self.numero = 0
        self.sessoes = 0
        self.abertas = set()
        self.fechando = False
        self.mensagens_por_sessao = mensagens_por_sessao
        self.recusa_mensagem = recusa_mensagem
        self.recebidas = 0

    def abriu(self, sessao):
        self.sessoes += 1
        self.abertas.add(sessao)
        return self.sessoes

    def fechou(self, sessao):
        self.abertas.discard(sessao)
        if self.fechando and not self.abertas:
            self.fechando = False
            escreve(os.path.join(self.pasta, "fechadas"), "")

    def fecha_todas(self):
        self.fechando = True
        if not self.abertas:
            self.fechou(None)
        # At once: a TLS close would wait for the idle client's own close.
        for sessao in list(self.abertas):
            sessao.transport.abort()

    async def handle_RCPT(self, server, session, envelope, endereco, opcoes):
        if endereco.lower() in self.caixas_inexistentes:
            with open(os.path.join(self.pasta, "caixas-recusadas.log"), "a") as registro:
                registro.write(f"{endereco}\n")
            motivo = "5.1.1 <" + endereco + ">: caixa postal inexistente"
            continuacoes = [f"550-{motivo} (linha {k} de {self.continuacoes_recusa + 1})\r\n"
                            for k in range(1, self.continuacoes_recusa + 1)]
            return "".join(continuacoes) + "550 " + motivo
        envelope.rcpt_tos.append(endereco)
        envelope.rcpt_options.extend(opcoes)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.recebidas += 1
        if self.recebidas == self.recusa_mensagem:
            with open(os.path.join(self.pasta, "recusadas.log"), "a") as registro:
                registro.write(f"{server.numero}\n")
            return "451 4.3.0 Mensagem recusada pelo teste"
        server.mensagens += 1
        self.numero += 1
        base = os.path.join(self.pasta, str(self.numero))
        dados = envelope.original_content or envelope.content
        mensagem = email.message_from_bytes(dados, policy=email.policy.default)
        corpo = mensagem.get_body(preferencelist=("plain",))
        anexos = []
        for numero, parte in enumerate(mensagem.iter_attachments(), 1):
            arquivo = f"{base}-{numero}.anexo"
            with open(arquivo, "wb") as saida:
                saida.write(parte.get_payload(decode=True))
            anexos.append({"nome": parte.get_filename() or "",
                           "tipo": parte.get_content_type(), "arquivo": arquivo})
        with open(base + ".eml.tmp", "wb") as arquivo:
            arquivo.write(dados)
        with open(base + ".json.tmp", "w") as arquivo:
            json.dump({
                "de": envelope.mail_from,
                "para": envelope.rcpt_tos,
                "autenticado": bool(session.authenticated),
                "usuario": (session.auth_data.login.decode()
                            if isinstance(session.auth_data, LoginPassword) else ""),
                "tls": server.transport.get_extra_info("ssl_object") is not None,
                "assunto": str(mensagem.get("subject", "")),
                "remetente": str(mensagem.get("from", "")),
                "destinatarios": str(mensagem.get("to", "")),
                "responder": str(mensagem.get("reply-to", "")),
                "tipo": mensagem.get_content_type(),
                "corpo": corpo.get_content() if corpo is not None else "",
                "anexos": anexos,
                "sessao": server.numero,
            }, arquivo)
        # The .json appears last: a reader that sees it finds the rest whole.
        os.replace(base + ".eml.tmp", base + ".eml")
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def escreve(caminho, texto):
    with open(caminho + ".tmp", "w") as arquivo:
        arquivo.write(texto)
    os.replace(caminho + ".tmp", caminho)


class Sessao(SMTP):
    """One client connection, numbered, that may end as the options say."""

    # A line of at most 1,000 octets with its CR LF (RFC 5321 4.5.3.1.6);
    # aiosmtpd's own limit lets one more through.
    line_length_limit = 1000

    def __init__(self, guarda, **parametros):
        super().__init__(guarda, **parametros)
        self.guarda = guarda
        self.numero = 0
        self.mensagens = 0

    def connection_made(self, transport):
        # STARTTLS makes it again over the same connection.
        nova = self.transport is None
        super().connection_made(transport)
        if nova:
            self.numero = self.guarda.abriu(self)

    def connection_lost(self, erro):
        super().connection_lost(erro)
        self.guarda.fechou(self)

    async def smtp_MAIL(self, arg):
        limite = self.guarda.mensagens_por_sessao
        if limite and self.mensagens >= limite:
            await self.push("421 4.7.0 Limite de mensagens por conexao")
            self.transport.close()
            return
        await super().smtp_MAIL(arg)


def autenticador(pasta, usuario, senha):
    def confere(server, session, envelope, mecanismo, dados):
        aceito = (isinstance(dados, LoginPassword)
                  and dados.login.decode() == usuario
                  and dados.password.decode() == senha)
        login = dados.login.decode() if isinstance(dados, LoginPassword) else ""
        with open(os.path.join(pasta, "auth.log"), "a") as registro:
            registro.write(f"{login} {'aceito' if aceito else 'recusado'}\n")
        # handled=False: the server itself answers 535 to a refusal.
        return AuthResult(success=aceito, handled=False, auth_data=dados)
    return confere


async def principal(opcoes):
    contexto = None
    if opcoes.modo != "plain":
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(opcoes.certificado, opcoes.chave)
    parametros = dict(hostname="smtp.teste", auth_require_tls=False)
    if opcoes.usuario:
        parametros["authenticator"] = autenticador(opcoes.pasta, opcoes.usuario, opcoes.senha)
    if opcoes.modo == "starttls":
        parametros.update(tls_context=contexto, require_starttls=True)
    if opcoes.modo == "starttls-opcional":
        parametros.update(tls_context=contexto, require_starttls=False)
    guarda = Guarda(opcoes.pasta, opcoes.mensagens_por_sessao, opcoes.recusa_mensagem,
                    opcoes.caixa_inexistente, opcoes.continuacoes_recusa)
    laco = asyncio.get_running_loop()
    laco.add_signal_handler(signal.SIGUSR1, guarda.fecha_todas)
    servidor = await laco.create_server(
        lambda: Sessao(guarda, **parametros), "127.0.0.1", 0,
        ssl=contexto if opcoes.modo == "tls" else None)
    escreve(opcoes.porta, str(servidor.sockets[0].getsockname()[1]))
    async with servidor:
        await servidor.serve_forever()


if __name__ == "__main__":
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument("--porta", required=True)
    argumentos.add_argument("--pasta", required=True)
    argumentos.add_argument("--modo", choices=["plain", "starttls", "starttls-opcional", "tls"], default="plain")
    argumentos.add_argument("--certificado")
    argumentos.add_argument("--chave")
    argumentos.add_argument("--usuario", default="")
    argumentos.add_argument("--senha", default="")
    argumentos.add_argument("--mensagens-por-sessao", type=int, default=0)
    argumentos.add_argument("--recusa-mensagem", type=int, default=0)
    argumentos.add_argument("--caixa-inexistente", action="append", default=[])
    argumentos.add_argument("--continuacoes-recusa", type=int, default=0)
    asyncio.run(principal(argumentos.parse_args()))
