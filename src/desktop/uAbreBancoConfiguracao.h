#pragma once
// How both desktop programs reach the configuration database at start-up:
// the connection file read into ConfiguracaoNFe, then BancoSrv opened under
// a wait cursor and handed to the configuration data module. Each step warns
// the operator with "Erro ao abrir conexão com banco de configuração: " and
// the reason, and says whether it went through.

class Prompter;

bool LeArquivoConexao(Prompter& prompter);

bool AbreBancoConfiguracao(Prompter& prompter);
