#pragma once
// How both desktop programs reach the configuration database at start-up:
// the connection file asked for when missing, read into ConfiguracaoNFe,
// then BancoSrv opened under a wait cursor and handed to the configuration
// data module. Each step says whether it went through; reading and opening
// warn the operator with "Erro ao abrir conexão com banco de configuração: "
// and the reason.

class Prompter;
class QWidget;

// Without the connection file, the connection dialog over `janela`; closed
// without writing the file, the operator is told "Configuração de conexão
// não foi realizada.".
bool TemArquivoConexao(Prompter& prompter, QWidget& janela);

bool LeArquivoConexao(Prompter& prompter);

bool AbreBancoConfiguracao(Prompter& prompter);
