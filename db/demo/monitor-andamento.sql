-- Requests that ended in error for the monitor's screenshots, from two
-- companies: refusals by SEFAZ answered to the ERP (9), an emission sent
-- whose outcome the server settles at its next check (0, 9013), an event
-- and a cancel-or-void that ended without an answer (3, offered for
-- reprocessing), a correction letter answered whose document could not be
-- stored, a failed e-mail and print, a request that named no kind (no
-- number or series), and a cancellation that succeeded (left out of the
-- list).
INSERT OR IGNORE INTO QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA) VALUES
 ('ERP01', 'MATRIZ', '12345678000195', 'COMERCIAL ANDORINHA LTDA'),
 ('ERP02', 'FILIAL_PR', '98765432000198', 'DISTRIBUIDORA PINHEIRAL S.A.');

INSERT INTO QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, ID_ENVIO, CHAVE_NFE, EMITENTE, DATA_HORA,
  CODIGO_STATUS, DESCR_STATUS, VERSAO, SITUACAO, EMAIL_ENVIO, ID_SERVER, ID_INSTANCIA) VALUES
 (7301, 1, 'ENVIO', 89301, '35241212345678000195550010000012391102030454', '12345678000195',
  '2024-12-10 08:12:40', 215, 'Rejeição: Falha no schema XML', '4.00', 9, '', 'ERP01', 'MATRIZ'),
 (7302, 1, 'ENVIO', 89302, '35241212345678000195550010000012401102030465', '12345678000195',
  '2024-12-10 08:31:05', 204, 'Rejeição: Duplicidade de NF-e [nRec:351000187654321]', '4.00', 9, '',
  'ERP01', 'MATRIZ'),
 (7303, 1, 'ENVIO', 89303, '41241198765432000198550010000456801000456805', '98765432000198',
  '2024-12-10 09:02:17', 225, 'Rejeição: Falha no Schema XML do lote de NFe', '4.00', 9, '',
  'ERP02', 'FILIAL_PR'),
 (7304, 1, 'ENVIO', 89304, '41241198765432000198550010000456811000456816', '98765432000198',
  '2024-12-10 09:40:52', 9013,
  'NF-e enviada sem resposta conhecida da SEFAZ; a situação da chave será consultada na próxima verificação: [tempo esgotado na conexão]',
  '4.00', 0, '', 'ERP02', 'FILIAL_PR'),
 (7305, 3, 'EVENTO', 89305, '35241212345678000195550010000012301556677882', '12345678000195',
  '2024-12-10 10:05:33', 9012, 'Erro ao enviar Evento: [conexão recusada pelo servidor da SEFAZ]', '4.00', 3, '',
  'ERP01', 'MATRIZ'),
 (7306, 3, 'CANCELAMENTO', 89306, '35241212345678000195550010000012251102030417', '12345678000195',
  '2024-12-10 10:18:09', 218, 'Rejeição: NF-e já está cancelada na base de dados da SEFAZ', '4.00', 9, '',
  'ERP01', 'MATRIZ'),
 (7307, 4, 'INUTILIZACAO', 89307, '41249876543200019855001000045690000045699', '98765432000198',
  '2024-12-10 10:44:21', 241, 'Rejeição: Um número da faixa já foi utilizado', '4.00', 9, '',
  'ERP02', 'FILIAL_PR'),
 (7308, 6, 'CANCINUT', 89308, '35241212345678000195550010000012331102030437', '12345678000195',
  '2024-12-10 11:02:48', 9031, 'Erro ao consultar Nfe para o emitente: [12345678000195]', '4.00', 3, '',
  'ERP01', 'MATRIZ'),
 (7309, 9, 'AQUISICAO', 89309, '35241212345678000195550010000012201102030400', '12345678000195',
  '2024-12-10 11:15:26', 9921, 'Falha no envio do e-mail: destinatário recusado pelo servidor', '4.00', 9,
  'fiscal@cliente.com.br', 'ERP01', 'MATRIZ'),
 (7310, 7, 'IMPRESSAO', 89310, '41241198765432000198550010000456771000456779', '98765432000198',
  '2024-12-10 11:33:14', 9024, 'Impressora indisponível: [EXPEDICAO_HP]', '4.00', 3, '',
  'ERP02', 'FILIAL_PR'),
 (7312, 3, 'EVENTO', 89312, '35241212345678000195550010000012281102030440', '12345678000195',
  '2024-12-10 11:37:45', 9022, 'Erro ao gravar evento: [disco cheio]', '4.00', 9, '', 'ERP01', 'MATRIZ'),
 -- a request whose first line named no kind: its ID_ENVIO stands in the key's place
 (7313, 0, 'DESCONHECIDO', 89313, '89313', '98765432000198', '2024-12-10 11:38:02', 9006,
  'Requisição sem tipo reconhecido na primeira linha: [0000;4.00;ENVIA] - tipos aceitos (em maiúsculas): ENVIO, CANCELAMENTO, EVENTO, CONSULTA, INUTILIZACAO, IMPRESSAO, CANCINUT',
  '4.00', 9, '', 'ERP02', 'FILIAL_PR'),
 -- a cancellation SEFAZ registered: not an error
 (7311, 3, 'CANCELAMENTO', 89311, '35241212345678000195550010000012261102030428', '12345678000195',
  '2024-12-10 11:40:00', 135, 'Evento registrado e vinculado a NF-e', '4.00', 9, '', 'ERP01', 'MATRIZ');
